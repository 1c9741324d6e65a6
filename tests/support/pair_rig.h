#pragma once
// A linked pair around a simple chain (gain and delay), rendered the way a host does:
// sender block, chain, receiver block, on float buffers.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/test_host.h"

class PairRig {
 public:
  // pastTheWrapper: both instances are told the block and handed it whole through their hook
  // (SetUpPastTheWrapper), for blocks longer than the wrapper hands over.
  explicit PairRig(int block = 512, double rate = 48000.0, int channels = 2,
                   bool pastTheWrapper = false);

  // The chain between the two: a gain in dB, then a delay in samples.
  void SetChain(double gainDb, int delaySamples);
  // Changes only the chain's gain; what is in its delay stays there.
  void SetChainGain(double gainDb);
  // Input source per frame index and channel.
  void SetSource(std::function<float(int64_t frame, int channel)> source) {
    mSource = std::move(source);
  }
  // Renders frames (split into blocks), returning the receiver's last block output.
  void Render(int64_t frames);
  const std::vector<std::vector<float>>& LastOutput() const { return mBuffers; }
  // Statistics over all rendered frames since ResetStats: levels of the receiver's output
  // and of the sender's input, largest magnitudes, and output samples that are not finite
  // (left out of the other figures).
  void ResetStats() {
    mOutEnergy = mInEnergy = 0.0;
    mStatFrames = 0;
    mOutPeak = mInPeak = mChainInPeak = 0.0;
    mNonFiniteOut = 0;
  }
  double OutputRmsDb() const;
  double InputRmsDb() const;
  double OutputPeak() const { return mOutPeak; }
  double InputPeak() const { return mInPeak; }
  // Largest magnitude the sender fed into the chain.
  double ChainInputPeak() const { return mChainInPeak; }
  int64_t NonFiniteOutputs() const { return mNonFiniteOut; }

  MevoxPtr mSender;
  MevoxPtr mReceiver;
  int mBlock;
  int mChannels;
  double mRate;
  bool mPastTheWrapper;

 private:
  std::function<float(int64_t, int)> mSource;
  std::vector<std::vector<float>> mBuffers;
  std::vector<std::vector<float>> mDelay;
  size_t mDelayPos = 0;
  double mGain = 1.0;
  int64_t mFrame = 0;
  double mOutEnergy = 0.0, mInEnergy = 0.0;
  int64_t mStatFrames = 0;
  double mOutPeak = 0.0, mInPeak = 0.0, mChainInPeak = 0.0;
  int64_t mNonFiniteOut = 0;
};

// Reproducible white noise in [-a, a].
std::function<float(int64_t, int)> NoiseSource(double amplitude, uint32_t seed = 1);
std::function<float(int64_t, int)> SineSource(double amplitude, double hz, double rate);
