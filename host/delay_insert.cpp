#include "host/delay_insert.h"

#include <algorithm>

DelayInsert::DelayInsert(int delayFrames) : mDelay(delayFrames) {}

void DelayInsert::SetUp(int blockFrames, int channels, double rateHz) {
  (void)blockFrames;
  (void)rateHz;
  if (static_cast<int>(mLines.size()) == channels) return;
  mLines.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(mDelay)));
  mPos = 0;
}

void DelayInsert::Render(float* const* buffers, int frames) {
  if (mBypass || mDelay == 0) return;
  // Each sample swaps with the one written mDelay samples ago, in runs up to the ring's end.
  int done = 0;
  int pos = mPos;
  while (done < frames) {
    const int run = std::min(frames - done, mDelay - pos);
    for (size_t c = 0; c < mLines.size(); ++c)
      std::swap_ranges(buffers[c] + done, buffers[c] + done + run, mLines[c].data() + pos);
    done += run;
    pos += run;
    if (pos == mDelay) pos = 0;
  }
  mPos = pos;
}
