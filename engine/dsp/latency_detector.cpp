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
  mLeadIn = 0;
  // Start sets mCount, mResult and mPeak before they are read.
}

void LatencyDetector::Start() {
  mPeak = 0.0;
  mResult = 0;
  mFound = 0;
  mSpoilt = 0;
  mCount = 0;
  mThresholdDb = 0.0;
  mLeadIn = mStartOffset < kEarlyFrames ? kEarlyFrames - mStartOffset : 0;
  mRequestedState = mLeadIn > 0 ? kRequestSilence : kRequestImpulse;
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
  const bool above = x > DbToLinear(mThresholdDb);
  // In the lead-in, and between a try's end and the next hand-on, no impulse is on its way:
  // these frames belong to no try, but what sounds in them is in the chain before the next.
  if (mLeadIn > 0 || mRequestedState == kRequestImpulse) {
    if (above) mSpoilt = 1;
    if (mLeadIn > 0 && --mLeadIn == 0) mRequestedState = kRequestImpulse;
    ++mCount;
    return;
  }
  if (x > mPeak) mPeak = x;
  if (above) {
    if (mCount < mStartOffset) {
      // Earlier than the impulse can have come through the chain: what still sounds there
      // may go on past the impulse's arrival, so nothing of this try is trusted.
      mSpoilt = 1;
    } else if (mSpoilt == 0) {
      mResult = mCount - mStartOffset;
      mFound = 1;
      mActive = 0;
    }
  }
  // The try ends a window past the impulse's earliest arrival, so even the longest chain's
  // impulse lands in it; by then the chain has carried only silence since that impulse.
  if (mActive != 0 && ++mQuietCount >= mStartOffset + mWindow) {
    mQuietCount = 0;
    const int tries = mTries + 1;
    if (tries < mMaxTries) {
      mTries = tries;
      mRequestedState = kRequestImpulse;
      // An impulse the chain attenuated below the threshold: the next try listens just under
      // the loudest frame this one heard. A spoilt try's loudest frame may be programme.
      if (mSpoilt == 0) mThresholdDb = LinearToDb(mPeak) - 0.001;
      mSpoilt = 0;
      mPeak = 0.0;
    } else {
      mTries = 0;
      mActive = 0;
    }
  }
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
