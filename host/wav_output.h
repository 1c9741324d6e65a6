#pragma once
// A track's output written to a 32-bit float WAV file (RF64 once it outgrows plain WAV). Nothing half-written is left under the
// file's name: the samples go to PATH.partial, renamed to PATH only when the file is closed.
#include <sndfile.h>

#include <string>

#include "host/files.h"

class WavOutput {
 public:
  WavOutput() = default;
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;
  // An output still open is abandoned.
  ~WavOutput();

  // False with a message when the file cannot be created.
  bool Open(const std::string& path, int channels, int rateHz, std::string* error);
  // False when the file could not take every frame.
  bool Write(const float* const* buffers, int frames);
  // Finishes the file and moves it to its name; false with a message (and no file) when that
  // fails.
  bool Close(std::string* error);
  // Closes and removes the partial file.
  void Abandon();

  bool IsOpen() const { return mFile != nullptr; }
  // Whether a writer of target would write this output's file.
  bool Meets(const WriteTarget& target) const { return mFile && Collide(mTarget, target); }
  const std::string& Path() const { return mPath; }

 private:
  static constexpr int kChunkSamples = 4096;

  std::string mPath;
  std::string mPartialPath;
  WriteTarget mTarget;
  SNDFILE* mFile = nullptr;
  int mChannels = 0;
  bool mFailed = false;
  float mChunk[kChunkSamples];  // interleaved frames on their way to the file
};
