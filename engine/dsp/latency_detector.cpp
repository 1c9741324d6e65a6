#include "engine/dsp/latency_detector.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/levels.h"

void LatencyDetector::Reset(int blockSize) {
  mPhase = Phase::kIdle;
  mWindow = kWindowFrames;
  mMaxTries = kMaxTriesDefault;
  mTries = 0;
  mStartOffset = blockSize;
  mBlockFrames = blockSize;
  SetThreshold(0.0);
  mDone = 0;
  mLeadIn = 0;
  // Start sets mCount, mResult, mPeak and the rest before they are read.
}

void LatencyDetector::SetThreshold(double db) {
  mThresholdDb = db;
  mThreshold = DbToLinear(db);
}

void LatencyDetector::Start(int earlierImpulseFrames) {
  mPeak = 0.0;
  mResult = 0;
  mFound = 0;
  mCount = 0;
  mClock = 0;
  mCandidate = 0;
  mCandidateLevel = 0.0;
  mConfirmed = 0;
  mHeardAt = 0;
  mWaitBlocks = 0;
  SetThreshold(0.0);
  // No time and no outside source: when the user clicks, in frames the instance has handed
  // on, and whatever its earlier measurements drew.
  mRandom ^= mLinkedFrames * 0xbf58476d1ce4e5b9u;
  DrawWait();
  mLeadIn = std::max(EarlyLeadIn(), earlierImpulseFrames);
  mPhase = Phase::kAwaitTry;
  mDone = 0;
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

int LatencyDetector::DrawWait() {
  // A 64-bit linear congruential step; its top bits are the draw.
  mRandom = mRandom * 6364136223846793005u + 1442695040888963407u;
  return static_cast<int>(mRandom >> 61) % kWaitDraws;
}

void LatencyDetector::AwaitConfirmation() {
  mPhase = Phase::kAwaitConfirmation;
  mHeardAt = mCount;
  mWaitBlocks = kWaitBlocks + DrawWait();
  mPeak = 0.0;
}

int LatencyDetector::TakeRequest(int frames) {
  mLinkedFrames += static_cast<uint64_t>(frames);
  if (!ImpulseAsked()) return Request();
  // The impulse leaves the sender at its next block, one block of this size later.
  const int emitted = mClock + frames;
  Phase next = mPhase == Phase::kAwaitSpoiltTry ? Phase::kSpoiltTry : Phase::kTry;
  if (mPhase == Phase::kAwaitConfirmation) {
    next = Phase::kConfirmation;
    // The tail first, then the drawn blocks, then a spacing no two earlier impulses had: no
    // echo of ours lands on the candidate's count, and the two confirmations' spacings differ.
    if (mCount - mHeardAt <= kTailFrames) return kRequestSilence;
    if (mWaitBlocks > 0) {
      --mWaitBlocks;
      return kRequestSilence;
    }
    if (SpacingTaken(emitted)) return kRequestSilence;
  }
  mCount = 0;
  mStartOffset = frames;
  mPhase = next;
  if (mTries < kMaxTriesDefault) mEmitted[mTries] = emitted;
  ++mTries;
  return kRequestImpulse;
}

void LatencyDetector::EndTry() {
  // Nothing rose above the threshold in a plain try: an impulse the chain attenuated below
  // it. The next listens just under the loudest frame this one heard. A spoilt or
  // unconfirmed try's loudest frame may be programme.
  if (mPhase == Phase::kTry) SetThreshold(LinearToDb(mPeak) - 0.001);
  mPeak = 0.0;
  // A try is worth handing on only with impulses left for its confirmations.
  mPhase = mTries + 1 + kConfirmations <= mMaxTries ? Phase::kAwaitTry : Phase::kIdle;
}

void LatencyDetector::HearBeforeHandOn(bool above) {
  // In the lead-in, and between a try's end and the next hand-on, no impulse of the next
  // try is on its way, but what sounds here is in the chain before it. After a detection
  // these frames are the rest of the detected impulse.
  // An earlier measurement's impulse, which the lead-in waits for, comes before its last
  // EarlyLeadIn() frames.
  if (above && mPhase == Phase::kAwaitTry && mLeadIn <= EarlyLeadIn())
    mPhase = Phase::kAwaitSpoiltTry;
  if (mLeadIn > 0) --mLeadIn;
}

void LatencyDetector::ProcessSample(double l, double r) {
  // Not even the count moves while idle: TakeRequest restarts it with the next impulse.
  if (!Active()) return;
  // A frame that is not finite is silence: it must neither trigger nor become the peak that
  // later thresholds are taken from.
  double x = (std::fabs(r) + std::fabs(l)) * 0.5;
  if (!std::isfinite(x)) x = 0.0;
  const bool above = x > mThreshold;
  ++mClock;
  // Waiting for a confirming impulse, the chain carries only the candidate's own response,
  // and nothing as loud past its tail: what is, is programme, and may sound at the count too.
  if (mPhase == Phase::kAwaitConfirmation && above && x * kLevelAgreement >= mCandidateLevel &&
      mCount - mHeardAt > kTailFrames)
    mPhase = Phase::kSpoiltTry;
  if (Awaiting()) {
    HearBeforeHandOn(above);
    ++mCount;
    return;
  }
  if (x > mPeak) mPeak = x;
  const int at = mCount - mStartOffset;
  if (mPhase == Phase::kConfirmation && (above || at == mCandidate)) {
    const bool agrees = above && at == mCandidate && x <= mCandidateLevel * kLevelAgreement &&
                        x * kLevelAgreement >= mCandidateLevel;
    if (agrees && mConfirmed + 1 < kConfirmations) {
      // Again, from an impulse spaced otherwise.
      ++mConfirmed;
      AwaitConfirmation();
      ++mCount;
      return;
    }
    if (agrees) {
      // Every impulse handed on has come back at this count. A latency the delay lines
      // cannot hold is nothing found.
      mResult = at;
      mFound = at <= kMaxLatency ? 1 : 0;
      mPhase = Phase::kIdle;
      ++mCount;
      return;
    }
    // Something else sounded first, or nothing sounded where the impulse was heard.
    mPhase = Phase::kSpoiltTry;
  } else if (mPhase == Phase::kTry && above) {
    // Earlier than the impulse can have come through the chain, what still sounds there may
    // go on past the impulse's arrival: nothing of this try is trusted. Nor is a detection
    // with no impulse left to confirm it.
    if (at < 0 || mTries + kConfirmations > mMaxTries) {
      mPhase = Phase::kSpoiltTry;
    } else {
      // This try listens on only for what would spoil it: the confirming impulse is asked
      // for.
      mCandidate = at;
      mCandidateLevel = x;
      mConfirmed = 0;
      AwaitConfirmation();
      ++mCount;
      return;
    }
  }
  // The try ends a window past the impulse's earliest arrival, so even the longest chain's
  // impulse lands in it; by then the chain has carried only silence since that impulse.
  if (mCount + 1 >= mStartOffset + mWindow) EndTry();
  ++mCount;
}

int LatencyDetector::ProcessBlock(const double* ch0, const double* ch1, int n) {
  int i = 0;
  while (i < n && Active()) {
    ProcessSample(ch0[i], ch1[i]);
    ++i;
  }
  return i;
}
