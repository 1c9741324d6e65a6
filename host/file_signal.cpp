#include "host/file_signal.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "host/script.h"

FileSignal::~FileSignal() {
  if (mFile) sf_close(mFile);
}

bool FileSignal::Open(const std::string& path, double rateHz, int trackChannels,
                      std::string* error) {
  std::string why;
  const int fd = OpenRegularFile(path, O_RDONLY, &why);
  if (fd < 0) {
    *error = "cannot read " + Echo(path) + ": " + why;
    return false;
  }
  SF_INFO info = {};
  // libsndfile closes the descriptor with the file, or when it cannot open it.
  mFile = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!mFile) {
    *error = "cannot read " + Echo(path) + ": " + sf_strerror(nullptr);
    return false;
  }
  mPath = path;
  mFileChannels = info.channels;
  mFileRate = info.samplerate;
  if (!IsWhole(info, error)) return false;
  if (mFileChannels != 1 && mFileChannels != trackChannels) {
    *error = Echo(path) + " has " + std::to_string(mFileChannels) + " channels, the track " +
             std::to_string(trackChannels);
    return false;
  }
  return AcceptsRate(rateHz, error);
}

bool FileSignal::IsWhole(const SF_INFO& info, std::string* error) {
  // libsndfile plays a WAV file whose audio ends before its header says as if it were whole,
  // and notes the sizes in its log: "data : DECLARED (should be PRESENT)".
  char log[8192] = "";
  sf_command(mFile, SFC_GET_LOG_INFO, log, sizeof log);
  for (const char* at = std::strstr(log, "data : "); at; at = std::strstr(at + 1, "data : ")) {
    unsigned long long declared = 0, present = 0;
    // A streaming writer leaves the size at its largest value: no promise made, none broken.
    if (std::sscanf(at, "data : %llu (should be %llu)", &declared, &present) == 2 &&
        present < declared && declared != 0xffffffffull) {
      *error = Echo(mPath) + " is cut short: its header gives " + std::to_string(declared) +
               " bytes of audio, the file holds " + std::to_string(present);
      return false;
    }
  }
  // Other formats say how many frames they hold; the last of them must be there.
  if (info.seekable && info.channels <= kChunkSamples && info.frames > 0 && info.frames != SF_COUNT_MAX &&
      (sf_seek(mFile, info.frames - 1, SEEK_SET) < 0 || sf_readf_float(mFile, mChunk, 1) != 1 ||
       sf_seek(mFile, 0, SEEK_SET) != 0)) {
    *error = Echo(mPath) + " is cut short: it ends before the " + std::to_string(info.frames) +
             " frames its header gives";
    return false;
  }
  return true;
}

void FileSignal::Fill(float* const* buffers, int channels, int frames) {
  const int chunkFrames = kChunkSamples / mFileChannels;
  int done = 0;
  while (done < frames && !mEnded) {
    const int want = std::min(frames - done, chunkFrames);
    const sf_count_t got = sf_readf_float(mFile, mChunk, want);
    for (int i = 0; i < static_cast<int>(got); ++i)
      for (int c = 0; c < channels; ++c)
        buffers[c][done + i] = mChunk[i * mFileChannels + (mFileChannels == 1 ? 0 : c)];
    done += static_cast<int>(got);
    // A short read is the end of the file, or a fault in it: either way the file is over.
    if (got < want) mEnded = true;
  }
  for (int c = 0; c < channels; ++c) std::fill(buffers[c] + done, buffers[c] + frames, 0.0f);
}

bool FileSignal::AcceptsRate(double rateHz, std::string* error) const {
  if (rateHz == static_cast<double>(mFileRate)) return true;
  *error = Echo(mPath) + " is at " + std::to_string(mFileRate) + " Hz, the session at " +
           ShortestDecimal(rateHz) + " Hz";
  return false;
}

void FileSignal::SetRate(double rateHz) { (void)rateHz; }
