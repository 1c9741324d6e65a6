#pragma once
// A track's output written to a 32-bit float WAV file (RF64 once it outgrows plain WAV).
// Nothing half-written is left under the file's name: the samples go to a partial file of the
// output's own (CreatePartialFile), renamed to PATH only when the file is closed.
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
  // False when the file could not take every frame; Failure() says why.
  bool Write(const float* const* buffers, int frames);
  // The reason the first failed Write gave (the system's, as "File too large").
  const std::string& Failure() const { return mFailure; }
  // Finishes the file and moves it to its name; false with a message (and no file) when that
  // fails.
  bool Close(std::string* error);
  // Closes and removes the partial file.
  void Abandon();

  bool IsOpen() const { return mFile != nullptr; }
  // Whether target is this output's file or its partial file.
  bool Meets(const WriteTarget& target) const {
    return mFile && (Collide(mTarget, target) || Collide(mPartialTarget, target));
  }
  const std::string& Path() const { return mPath; }

 private:
  static constexpr int kChunkSamples = 4096;

  std::string mPath;
  PartialFile mPartial;
  WriteTarget mTarget;
  WriteTarget mPartialTarget;
  SNDFILE* mFile = nullptr;
  int mChannels = 0;
  std::string mFailure;         // empty while every write went through
  float mChunk[kChunkSamples];  // interleaved frames on their way to the file
};
