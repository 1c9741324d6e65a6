#include "host/wav_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/script.h"

namespace {

// Why libsndfile failed, err being errno right after the call: the system's reason when the
// failure was the system's.
std::string SndfileFailure(SNDFILE* file, int code, int err) {
  if (code == SF_ERR_SYSTEM && err != 0) return std::strerror(err);
  return file ? sf_strerror(file) : sf_error_number(code);
}

}  // namespace

WavOutput::~WavOutput() { Abandon(); }

bool WavOutput::Open(const std::string& path, int channels, int rateHz, std::string* error) {
  // The finished file is renamed over path, which must not replace a folder, a device or a link.
  std::string why;
  PartialFile partial;
  const int fd = MayWriteFile(path, &why) ? CreatePartialFile(path, &partial, &why) : -1;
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
  errno = 0;
  mFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  const int err = errno;
  const int code = sf_error(nullptr);
  if (mFile && sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    sf_close(mFile);
    mFile = nullptr;
  }
  if (!mFile) {
    *error = "cannot write " + Echo(path) + ": " + SndfileFailure(nullptr, code, err);
    RemovePartialFile(&partial);
    return false;
  }
  // The folder is there: the partial file was just made in it.
  TargetOf(path, &mTarget);
  TargetOf(partial.path, &mPartialTarget);
  mPath = path;
  mPartial = partial;
  mChannels = channels;
  mFailure.clear();
  return true;
}

bool WavOutput::Write(const float* const* buffers, int frames) {
  if (!mFile) return false;
  const int chunkFrames = kChunkSamples / mChannels;
  for (int done = 0; done < frames;) {
    const int run = std::min(frames - done, chunkFrames);
    for (int i = 0; i < run; ++i)
      for (int c = 0; c < mChannels; ++c) mChunk[i * mChannels + c] = buffers[c][done + i];
    errno = 0;
    if (sf_writef_float(mFile, mChunk, run) != run && mFailure.empty()) {
      const int err = errno;
      mFailure = SndfileFailure(mFile, sf_error(mFile), err);
      if (mFailure.empty()) mFailure = "the file did not take every sample";
    }
    done += run;
  }
  return mFailure.empty();
}

bool WavOutput::Close(std::string* error) {
  if (!mFile) return true;
  // sf_close writes the header's final sizes but does not report a write that fails (a disk
  // that fills then); written here first, a failure is seen. The close writes the same bytes
  // over them again, which takes no more room.
  if (mFailure.empty()) {
    errno = 0;
    sf_command(mFile, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    const int err = errno;
    if (sf_error(mFile) != SF_ERR_NO_ERROR) mFailure = SndfileFailure(mFile, sf_error(mFile), err);
  }
  errno = 0;
  const int closed = sf_close(mFile);
  const int err = errno;
  mFile = nullptr;
  std::string why = mFailure;
  if (why.empty() && closed != 0) why = SndfileFailure(nullptr, closed, err);
  bool finished = why.empty();
  if (!finished) RemovePartialFile(&mPartial);
  else finished = FinishPartialFile(&mPartial, mPath, &why);
  if (!finished) *error = "cannot write " + Echo(mPath) + ": " + why;
  return finished;
}

void WavOutput::Abandon() {
  if (!mFile) return;
  sf_close(mFile);
  mFile = nullptr;
  RemovePartialFile(&mPartial);
}
