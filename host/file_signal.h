#pragma once
// An audio file as a track's signal, read through libsndfile in any format it knows and never
// resampled. A mono file feeds every channel of the track; past the file's end the track
// plays silence.
#include <sndfile.h>

#include <string>

#include "host/track_signal.h"

class FileSignal : public TrackSignal {
 public:
  FileSignal() = default;
  FileSignal(const FileSignal&) = delete;
  FileSignal& operator=(const FileSignal&) = delete;
  ~FileSignal() override;

  // False with a message when the file cannot be read, is cut short, its rate differs from the session's,
  // or it has more channels than the track (a stereo file on a mono track is refused rather
  // than mixed down).
  bool Open(const std::string& path, double rateHz, int trackChannels, std::string* error);
  void Fill(float* const* buffers, int channels, int frames) override;
  bool AcceptsRate(double rateHz, std::string* error) const override;
  void SetRate(double rateHz) override;

 private:
  static constexpr int kChunkSamples = 4096;

  // False with a message when the file holds less audio than its header gives.
  bool IsWhole(const SF_INFO& info, std::string* error);

  std::string mPath;
  SNDFILE* mFile = nullptr;
  int mFileChannels = 0;
  int mFileRate = 0;
  bool mEnded = false;
  float mChunk[kChunkSamples];  // interleaved frames on their way to the track's buffers
};
