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
  // mCount, mResult and mPeak are left alone: Start sets them before they are used.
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
  // 1. Inactive: nothing changes, not even the count.
  if (mActive == 0) return;
  // 2. Mean magnitude of the frame and the running peak. A frame that is not finite counts
  // as silence: it is no detection and never becomes the peak later thresholds come from.
  double x = (std::fabs(r) + std::fabs(l)) * 0.5;
  if (!std::isfinite(x)) x = 0.0;
  if (x > mPeak) mPeak = x;
  // 3. Threshold, linear.
  const double t = DbToLinear(mThresholdDb);
  // 4. Detection.
  int q;
  if (x > t) {
    mResult = mCount - mStartOffset;
    if (mResult == 0) {
      mActive = 0;
    } else if (mResult < 0) {
      // Before the impulse can have arrived: ignore it and go on.
      mResult = 0;
    }
    mRequestedState = kRequestImpulse;
    q = 1;
  } else {
    q = mQuietCount + 1;
  }
  // 5. Quiet count; a whole window without a detection ends the try.
  if (q < mWindow) {
    mQuietCount = q;
  } else {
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
  // 6. A positive result ends the measurement.
  if (mResult > 0) mActive = 0;
  // 7. Count the frame.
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
