/*
 * Generates a sine or noise and writes the same value to every channel of a frame. Phase and
 * generator state carry over between Fill calls, so the block size does not change the sequence.
 * Only the sine depends on the rate.
 */
#include "host/track_signal.h"

#include <cmath>

#include "host/decibels.h"
#include "host/script.h"

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Fixed, so a given stream number produces the same noise on each run.
constexpr uint64_t kNoiseSeed = 0x853c49e6748fea9bULL;
}  // namespace

SineSignal::SineSignal(double frequencyHz, double peakDbfs, double rateHz)
    : mFrequency(frequencyHz), mAmplitude(DbToGain(peakDbfs)) {
  SetRate(rateHz);
}

void SineSignal::Fill(float* const* buffers, int channels, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float value = static_cast<float>(mAmplitude * std::sin(kTwoPi * mPhase));
    for (int c = 0; c < channels; ++c) buffers[c][i] = value;
    mPhase += mStep;
    // The phase counts cycles, not radians. At 1000 Hz and 48000 Hz the step is 1/48, so it wraps
    // about every 48 frames; one subtraction is enough for steps below 1.
    if (mPhase >= 1.0) mPhase -= 1.0;
  }
}

bool SineSignal::AcceptsRate(double rateHz, std::string* error) const {
  if (mFrequency < rateHz / 2.0) return true;
  *error = "a sine of " + ShortestDecimal(mFrequency) + " Hz is not below half the rate " +
           ShortestDecimal(rateHz);
  return false;
}

// Leaves the phase alone, so the wave continues without a jump.
void SineSignal::SetRate(double rateHz) { mStep = mFrequency / rateHz; }

NoiseSignal::NoiseSignal(double rmsDbfs, uint64_t stream)
    : mPeak(std::sqrt(3.0) * DbToGain(rmsDbfs)), mIncrement((stream << 1) | 1u) {
  // PCG32's own seeding: the stream picks the increment, the seed the starting state.
  Next();
  mState += kNoiseSeed;
  Next();
}

uint32_t NoiseSignal::Next() {
  const uint64_t old = mState;
  mState = old * 6364136223846793005ULL + mIncrement;
  const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
  // For a rotation of 0 the mask turns the left shift of 32, which is undefined, into 0.
  return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
}

void NoiseSignal::Fill(float* const* buffers, int channels, int frames) {
  for (int i = 0; i < frames; ++i) {
    // Centred on the 2^32 steps, so the distribution is symmetric in (-1, 1).
    const double uniform = (static_cast<double>(Next()) + 0.5) / 2147483648.0 - 1.0;
    const float value = static_cast<float>(mPeak * uniform);
    for (int c = 0; c < channels; ++c) buffers[c][i] = value;
  }
}

bool NoiseSignal::AcceptsRate(double rateHz, std::string* error) const {
  (void)rateHz;
  (void)error;
  return true;
}

void NoiseSignal::SetRate(double rateHz) { (void)rateHz; }
