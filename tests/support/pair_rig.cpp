/*
 * Passes each block through one set of buffers: filled from the source, rendered in place by the
 * sender, scaled and delayed by the chain, then rendered in place by the receiver. Energies and
 * peaks are gathered on the way. The frame index and the delay's contents carry over from one
 * Render to the next, so successive calls continue one stream.
 */
#include "support/pair_rig.h"

#include <algorithm>
#include <cmath>
#include <limits>

PairRig::PairRig(int block, double rate, int channels, bool pastTheWrapper)
    : mBlock(block), mChannels(channels), mRate(rate), mPastTheWrapper(pastTheWrapper) {
  mSender = MakeInstance(block, channels, rate);
  mReceiver = MakeInstance(block, channels, rate);
  if (pastTheWrapper) {
    SetUpPastTheWrapper(*mSender, block, channels, rate);
    SetUpPastTheWrapper(*mReceiver, block, channels, rate);
  }
  // Silence until a test sets a source, so Render has something to call. The SetChain after it
  // gives unity gain and one empty delay line per channel; Render looks at mDelay[0] even without
  // a delay.
  mSource = [](int64_t, int) { return 0.0f; };
  SetChain(0.0, 0);
}

// Replaces the delay lines with zeros, dropping what was in them. 20 dB gives a factor of 10.
void PairRig::SetChain(double gainDb, int delaySamples) {
  mGain = std::pow(10.0, gainDb / 20.0);
  mDelay.assign(static_cast<size_t>(mChannels),
                std::vector<float>(static_cast<size_t>(delaySamples), 0.0f));
  mDelayPos = 0;
}

void PairRig::SetChainGain(double gainDb) { mGain = std::pow(10.0, gainDb / 20.0); }

void PairRig::Render(int64_t frames) {
  while (frames > 0) {
    // The last block may be short: 1200 frames in blocks of 512 render as 512, 512 and 176.
    const int n = static_cast<int>(std::min<int64_t>(frames, mBlock));
    mBuffers.assign(static_cast<size_t>(mChannels), std::vector<float>(static_cast<size_t>(n)));
    for (int c = 0; c < mChannels; ++c)
      for (int i = 0; i < n; ++i) {
        const float x = mSource(mFrame + i, c);
        mBuffers[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
        // A single NaN or infinity would spoil the energy sum for good.
        if (std::isfinite(x)) {
          mInEnergy += static_cast<double>(x) * x;
          mInPeak = std::max(mInPeak, std::fabs(static_cast<double>(x)));
        }
      }
    (mPastTheWrapper ? RenderHookInPlace : RenderInPlace)(*mSender, mBuffers);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < mChannels; ++c) {
        float& s = mBuffers[static_cast<size_t>(c)][static_cast<size_t>(i)];
        if (std::isfinite(s)) mChainInPeak = std::max(mChainInPeak, std::fabs(static_cast<double>(s)));
        // A float chain: beyond the float range the sample overflows to infinity.
        const double y = s * mGain;
        // Converting a double beyond the float range is undefined, hence the explicit infinity
        // with the sample's sign. A NaN fails the comparison and passes through the cast.
        s = std::fabs(y) > std::numeric_limits<float>::max()
                ? std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(s))
                : static_cast<float>(y);
        auto& line = mDelay[static_cast<size_t>(c)];
        // The slot holds the sample stored one line length ago: with a line of 3, the sample of
        // frame 0 comes out at frame 3.
        if (!line.empty()) std::swap(s, line[mDelayPos]);
      }
      // Moves on only after all channels, since they share the position.
      if (!mDelay[0].empty()) mDelayPos = (mDelayPos + 1) % mDelay[0].size();
    }
    (mPastTheWrapper ? RenderHookInPlace : RenderInPlace)(*mReceiver, mBuffers);
    for (int c = 0; c < mChannels; ++c)
      for (float s : mBuffers[static_cast<size_t>(c)]) {
        if (!std::isfinite(s)) {
          ++mNonFiniteOut;
          continue;
        }
        mOutEnergy += static_cast<double>(s) * s;
        mOutPeak = std::max(mOutPeak, std::fabs(static_cast<double>(s)));
      }
    mStatFrames += n;
    mFrame += n;
    frames -= n;
  }
}

double PairRig::OutputRmsDb() const {
  // Silence gives minus infinity; with no frames rendered the result is NaN.
  return 10.0 * std::log10(mOutEnergy / (mStatFrames * mChannels));
}

double PairRig::InputRmsDb() const {
  return 10.0 * std::log10(mInEnergy / (mStatFrames * mChannels));
}

// The state is shared, so copies of the returned function continue one sequence. A seed of 0
// becomes 1, because xorshift never leaves zero.
std::function<float(int64_t, int)> NoiseSource(double amplitude, uint32_t seed) {
  // One generator per source, advanced once per (frame, channel) in render order.
  auto state = std::make_shared<uint32_t>(seed ? seed : 1);
  return [state, amplitude](int64_t, int) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return static_cast<float>(amplitude * (x / 2147483647.5 - 1.0));
  };
}

std::function<float(int64_t, int)> SineSource(double amplitude, double hz, double rate) {
  return [=](int64_t frame, int) {
    return static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * frame / rate));
  };
}
