#include "engine/dsp/latency_detector.h"

#include <cmath>

#include "engine/dsp/levels.h"

void LatencyDetector::Reset(int blockSize) {
  mWindow = kWindowFrames;
  mQuietCount = 0;
  mMaxTries = kMaxTriesDefault;
  mTries = 0;
  mStartOffset = blockSize;
  mThresholdDb = 0.0;
  mRequestedState = kRequestNormal;
  mDone = 0;
  mActive = 0;
  // Start sets mCount, mResult and mPeak before they are read.
}

void LatencyDetector::Start() {
  mPeak = 0.0;
  mResult = 0;
  mCount = 0;
  mThresholdDb = 0.0;
  mRequestedState = kRequestImpulse;
  mActive = 1;
  mDone = 0;
  mQuietCount = 0;
  mTries = 0;
}

void LatencyDetector::ProcessSample(double l, double r) {
  // Not even the count moves while idle: TakeRequest restarts it with the next impulse.
  if (mActive == 0) return;
  // A frame that is not finite is silence: it must neither trigger nor become the peak that
  // later thresholds are taken from.
  double x = (std::fabs(r) + std::fabs(l)) * 0.5;
  if (!std::isfinite(x)) x = 0.0;
  if (x > mPeak) mPeak = x;
  const double t = DbToLinear(mThresholdDb);
  int q;
  if (x > t) {
    mResult = mCount - mStartOffset;
    if (mResult == 0) {
      mActive = 0;
    } else if (mResult < 0) {
      // Earlier than the impulse can have come through the chain: not it.
      mResult = 0;
    }
    mRequestedState = kRequestImpulse;
    q = 1;
  } else {
    q = mQuietCount + 1;
  }
  if (q < mWindow) {
    mQuietCount = q;
  } else {
    // A whole window without a detection: the chain may attenuate the impulse below the
    // threshold, so the next try listens for just under the loudest frame heard so far.
    mQuietCount = 0;
    const int tries = mTries + 1;
    if (tries < mMaxTries) {
      mTries = tries;
      mRequestedState = kRequestImpulse;
      mThresholdDb = LinearToDb(mPeak) - 0.001;
    } else {
      mTries = 0;
      mActive = 0;
    }
  }
  if (mResult > 0) mActive = 0;
  ++mCount;
}

int LatencyDetector::ProcessBlock(const double* ch0, const double* ch1, int n) {
  int i = 0;
  while (i < n && mActive != 0) {
    ProcessSample(ch0[i], ch1[i]);
    ++i;
  }
  return i;
}
