#include "host/wav_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/script.h"

WavOutput::~WavOutput() { Abandon(); }

bool WavOutput::Open(const std::string& path, int channels, int rateHz, std::string* error) {
  // The finished file is renamed over path, which must not replace a folder or a device.
  std::string why;
  const std::string partial = path + ".partial";
  if (!MayWriteFile(path, &why)) {
    *error = "cannot write " + Echo(path) + ": " + why;
    return false;
  }
  // Made afresh: a link or a file already at the partial's name is never written through.
  const int fd = CreatePartialFile(partial, &why);
  if (fd < 0) {
    *error = "cannot write " + Echo(path) + ": " + why;
    return false;
  }
  SF_INFO info = {};
  info.samplerate = rateHz;
  info.channels = channels;
  // Plain WAV's sizes are 32 bits: a file past 4 GiB is RF64, and one that stays small is
  // written back as plain WAV when it is closed.
  info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
  // libsndfile closes the descriptor with the file, or when it cannot open it.
  mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (mFile && sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (!mFile) {
    *error = "cannot write " + Echo(path) + ": " + sf_strerror(nullptr);
    RemovePartialFile(partial);
    return false;
  }
  // The folder is there: the partial file was just made in it.
  TargetOf(path, &mTarget);
  mPath = path;
  mPartialPath = partial;
  mChannels = channels;
  mFailed = false;
  return true;
}

bool WavOutput::Write(const float* const* buffers, int frames) {
  if (!mFile) return false;
  const int chunkFrames = kChunkSamples / mChannels;
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, chunkFrames);
    for (int i = 0; i < run; ++i)
      for (int c = 0; c < mChannels; ++c) mChunk[i * mChannels + c] = buffers[c][done + i];
    if (sf_writef_float(mFile, mChunk, run) != run) mFailed = true;
    done += run;
  }
  return !mFailed;
}

bool WavOutput::Close(std::string* error) {
  if (!mFile) return true;
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (mFailed || closed != 0) {
    *error = "cannot write " + Echo(mPath) + ": the file could not take every sample";
    RemovePartialFile(mPartialPath);
    return false;
  }
  if (std::rename(mPartialPath.c_str(), mPath.c_str()) != 0) {
    *error = "cannot write " + Echo(mPath) + ": " + std::strerror(errno);
    RemovePartialFile(mPartialPath);
    return false;
  }
  ForgetPartialFile(mPartialPath);
  return true;
}

void WavOutput::Abandon() {
  if (!mFile) return;
  sf_close(mFile);
  mFile = nullptr;
  RemovePartialFile(mPartialPath);
}
