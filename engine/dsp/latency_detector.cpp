#include "engine/dsp/latency_detector.h"

#include <cmath>

#include "engine/dsp/levels.h"

void LatencyDetector::Reset(int blockSize) {
  mWindow = kWindowFrames;
  mQuietCount = 0;
  mMaxTries = kMaxTriesDefault;
  mTries = 0;
  mStartOffset = blockSize;
  mBlockFrames = blockSize;
  mThresholdDb = 0.0;
  mRequestedState = kRequestNormal;
  mDone = 0;
  mActive = 0;
  mLeadIn = 0;
  mCandidate = -1;
  mConfirming = 0;
  // Start sets mCount, mResult, mPeak and the rest before they are read.
}

void LatencyDetector::Start() {
  mPeak = 0.0;
  mResult = 0;
  mFound = 0;
  mSpoilt = 0;
  mCount = 0;
  mClock = 0;
  mCandidate = -1;
  mCandidateLevel = 0.0;
  mConfirming = 0;
  mThresholdDb = 0.0;
  mLeadIn = mBlockFrames < kEarlyFrames ? kEarlyFrames - mBlockFrames : 0;
  mRequestedState = mLeadIn > 0 ? kRequestSilence : kRequestImpulse;
  mActive = 1;
  mDone = 0;
  mQuietCount = 0;
  mTries = 0;
}

bool LatencyDetector::SpacingTaken(int emitted) const {
  const int n = mTries < kMaxTriesDefault ? mTries : kMaxTriesDefault;
  if (n == 0) return false;
  const int spacing = emitted - mEmitted[n - 1];
  for (int m = 1; m < n; ++m)
    for (int i = 0; i < m; ++i)
      if (mEmitted[m] - mEmitted[i] == spacing) return true;
  return false;
}

int LatencyDetector::TakeRequest(int frames) {
  int s = mRequestedState;
  if (s == kRequestImpulse) {
    // The impulse leaves the sender at its next block, one block of this size later.
    const int emitted = mClock + frames;
    if (mCandidate >= 0 && SpacingTaken(emitted)) return kRequestSilence;
    mCount = mQuietCount = 0;
    mStartOffset = frames;
    mConfirming = mCandidate >= 0 ? 1 : 0;
    if (mTries < kMaxTriesDefault) mEmitted[mTries] = emitted;
    ++mTries;
  }
  mRequestedState = mActive ? kRequestSilence : kRequestNormal;
  return s;
}

void LatencyDetector::EndTry() {
  mQuietCount = 0;
  // Nothing rose above the threshold in a plain try: an impulse the chain attenuated below
  // it. The next listens just under the loudest frame this one heard. A spoilt or
  // unconfirmed try's loudest frame may be programme.
  if (mSpoilt == 0 && mConfirming == 0) mThresholdDb = LinearToDb(mPeak) - 0.001;
  mSpoilt = 0;
  mPeak = 0.0;
  mCandidate = -1;
  mConfirming = 0;
  // A try is worth handing on only with an impulse left for its confirmation.
  if (mTries + 2 <= mMaxTries) {
    mRequestedState = kRequestImpulse;
  } else {
    mActive = 0;
  }
}

void LatencyDetector::ProcessSample(double l, double r) {
  // Not even the count moves while idle: TakeRequest restarts it with the next impulse.
  if (mActive == 0) return;
  // A frame that is not finite is silence: it must neither trigger nor become the peak that
  // later thresholds are taken from.
  double x = (std::fabs(r) + std::fabs(l)) * 0.5;
  if (!std::isfinite(x)) x = 0.0;
  const bool above = x > DbToLinear(mThresholdDb);
  ++mClock;
  // In the lead-in, and between a try's end and the next hand-on, no impulse of the next
  // try is on its way: these frames belong to no try, but what sounds in them is in the
  // chain before the next. After a detection they are the rest of the detected impulse.
  if (mLeadIn > 0 || mRequestedState == kRequestImpulse) {
    if (above && mCandidate < 0) mSpoilt = 1;
    if (mLeadIn > 0 && --mLeadIn == 0) mRequestedState = kRequestImpulse;
    ++mCount;
    return;
  }
  if (x > mPeak) mPeak = x;
  const int at = mCount - mStartOffset;
  if (mSpoilt == 0 && mConfirming != 0) {
    if (above || at == mCandidate) {
      const bool agrees = above && at == mCandidate && x <= mCandidateLevel * kLevelAgreement &&
                          x * kLevelAgreement >= mCandidateLevel;
      if (agrees) {
        mResult = at;
        mFound = 1;
        mActive = 0;
        ++mCount;
        return;
      }
      // Something else sounded first, or nothing sounded where the impulse was heard.
      mSpoilt = 1;
    }
  } else if (mSpoilt == 0 && above) {
    if (at < 0) {
      // Earlier than the impulse can have come through the chain: what still sounds there
      // may go on past the impulse's arrival, so nothing of this try is trusted.
      mSpoilt = 1;
    } else if (mTries < mMaxTries) {
      // This try ends here: the confirming impulse is asked for at once.
      mCandidate = at;
      mCandidateLevel = x;
      mRequestedState = kRequestImpulse;
      mQuietCount = 0;
      mPeak = 0.0;
      ++mCount;
      return;
    } else {
      mSpoilt = 1;
    }
  }
  // The try ends a window past the impulse's earliest arrival, so even the longest chain's
  // impulse lands in it; by then the chain has carried only silence since that impulse.
  if (++mQuietCount >= mStartOffset + mWindow) EndTry();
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
