/*
 * Scales a track's samples in place by one linear factor, worked out from decibels at
 * construction.
 */
#include "host/gain_insert.h"

#include "host/decibels.h"

GainInsert::GainInsert(double gainDb) : mGain(DbToGain(gainDb)) {}

void GainInsert::SetUp(int blockFrames, int channels, double rateHz) {
  (void)blockFrames;
  (void)rateHz;
  // Until this is set the count is 0 and Render changes nothing.
  mChannels = channels;
}

void GainInsert::Render(float* const* buffers, int frames) {
  if (mBypass) return;
  for (int c = 0; c < mChannels; ++c)
    for (int i = 0; i < frames; ++i)
      buffers[c][i] = static_cast<float>(static_cast<double>(buffers[c][i]) * mGain);
}
