#pragma once
// How the automatic match's gain difference follows the two meters, post-FX level P over
// pre-FX level Q. The meters see the chain at different times (a latency not compensated or
// a little off, a meter just cleared or draining, programme starting after silence), and the
// gain divides the post-FX side, so a ratio read too low lifts the output.
//
// Through a chain of constant gain c whose output is d frames off the pre-FX side, the
// post-FX meter reads c times the pre-FX meter d frames earlier or later. So over any span of
// frames at least d long, min P / max Q <= c <= max P / min Q: each span brackets the gain,
// whatever the programme does. The rule:
// - the levels are gathered in steps of kStepSeconds; the last frame of each step and spans
//   of 1, kMidSteps and kLongSteps steps (2.5, 25 and 120 ms) bracket the gain, each while
//   both sides sound throughout it and the post-FX side lies no more than 40 dB under the
//   pre-FX side (a chain that mutes is not compensated);
// - the span in use is the shortest whose brackets of the last second agree (the largest
//   lower bound under the smallest upper bound): one at least as long as the misalignment;
// - every check interval the trusted gain moves to the smallest upper bound of the last
//   second in that span, while that bound is steady: the smallest of each quarter second
//   within kFallDb of the others, kRiseDb when the oldest quarter holds the smallest (a meter
//   draining after a mute falls, one recovering after it or catching up with an onset rises),
//   and the pre-FX level not only growing or only decaying by more than kPreRiseDb;
// - each step's gain is the larger of the trusted gain and the last span's lower bound: a
//   chain that got louder is taken at once, a misalignment's swing is not.
// One step serves the frame-by-frame path and the chunk kernels alike, so both give the same
// bits. Plain data; [audio], mutex held, except Init.
#include <cmath>
#include <limits>

#include "engine/dsp/levels.h"

struct MatchFollow {
  static constexpr double kStepSeconds = 0.0025;
  static constexpr int kMidSteps = 10;
  static constexpr int kLongSteps = 48;
  // Spans: the step's last frame alone, one step, kMidSteps and kLongSteps steps.
  static constexpr int kNumSpans = 4;
  // Steps per check interval (20 ms), and check intervals the trusted gain looks back over.
  static constexpr int kStepsPerCheck = 8;
  static constexpr int kHistory = 50;
  // The second in parts: the bounds are steady when every part's agree. (Four: the pre-FX
  // level compares the first two with the last two.)
  static constexpr int kParts = 4;
  // A part's share of intervals that must hold a bracket, so a second mostly of silence
  // moves nothing; and the intervals the rule needs after its history was forgotten.
  static constexpr double kMinShare = 0.4;
  static constexpr int kMinChecks = 12;
  // The steadiness of the upper bound, quarter second against quarter second: a fall of at
  // most kFallDb and a rise of at most kRiseDb, each also at most a share of what the post-FX
  // meter drains in half a second, so a slow meter's drain or recovery is not steady either.
  // The pre-FX level may not only grow or only decay by more than kPreRiseDb from the first
  // half second to the second.
  static constexpr double kFallDb = 0.5;
  static constexpr double kRiseDb = 0.1;
  static constexpr double kFallShareOfDrain = 0.5;
  static constexpr double kRiseShareOfDrain = 0.1;
  static constexpr double kPreRiseDb = 3.0;
  // Brackets of one second agree within this (0.01 dB), for levels that are exact multiples.
  static constexpr double kAgreeDb = 0.01;
  // 40 dB: a post-FX level further under the pre-FX level is a mute, not a gain to match.
  static constexpr double kMuteRatio = 0.01;

  // Set by Init.
  int mStepFrames = 1;
  double mFall = 1.0, mRise = 1.0, mPreRise = 1.0, mAgree = 1.0;  // the dB limits as factors

  double mTrusted = 1.0;      // the trusted gain
  double mGain = 1.0;         // the gain of the current step
  int mSpan = kNumSpans - 1;  // the span in use

  // The current step's extremes.
  int mFrames = 0;
  double mPMin = 0.0, mPMax = 0.0, mQMin = 0.0, mQMax = 0.0;
  double mPLast = 0.0, mQLast = 0.0;  // the step's last frame
  // The last kLongSteps steps' extremes, the oldest at mNextStep.
  double mStepPMin[kLongSteps] = {}, mStepPMax[kLongSteps] = {};
  double mStepQMin[kLongSteps] = {}, mStepQMax[kLongSteps] = {};
  int mNextStep = 0;
  int mSteps = 0;                 // steps since the history was forgotten, up to kLongSteps
  double mLower[kNumSpans] = {};  // each span's last lower bound; 0.0: none

  // The current check interval: each span's smallest upper and largest lower bound (0.0:
  // none) and the pre-FX level's highest.
  int mCheckSteps = 0;
  double mUpper[kNumSpans] = {}, mLowest[kNumSpans] = {}, mPreHigh = 0.0;
  // The last kHistory check intervals, the oldest at mNextCheck.
  double mHistUpper[kNumSpans][kHistory] = {};
  double mHistLower[kNumSpans][kHistory] = {};
  double mHistPre[kHistory] = {};
  int mNextCheck = 0;
  int mChecks = 0;          // intervals since the history was forgotten, up to kHistory
  bool mForgotten = false;  // nothing gathered since Forget

  // [any], mutex held. integrationSeconds: the post-FX meter's integration time.
  void Init(double sampleRate, double integrationSeconds) {
    mStepFrames = static_cast<int>(kStepSeconds * sampleRate);
    if (mStepFrames < 1) mStepFrames = 1;
    // A one-pole meter of integration time T drains 10 / (1.3 T) dB a second.
    const double drainHalfDb = 0.5 * 10.0 / (1.3 * integrationSeconds);
    mFall = DbFactor(Min(kFallDb, kFallShareOfDrain * drainHalfDb));
    mRise = DbFactor(Min(kRiseDb, kRiseShareOfDrain * drainHalfDb));
    mPreRise = DbFactor(kPreRiseDb);
    mAgree = DbFactor(kAgreeDb);
    Forget();
  }

  // Starts from trusted (the gain in force when the match takes over or is set from outside),
  // with no history.
  void Reset(double trusted) {
    mTrusted = trusted;
    Forget();
  }

  // The gain set from outside (a restored session, automation): trusted from here on.
  void Trust(double gain) {
    mTrusted = gain;
    mGain = StepGain();
  }

  // Forgets the history (the meters were cleared): the trusted gain moves again only after a
  // second of brackets.
  void Forget() {
    mGain = mTrusted;
    // Frame after frame until the window is full again: once is enough.
    if (mForgotten) return;
    mForgotten = true;
    mSpan = kNumSpans - 1;
    ClearStep();
    mNextStep = mSteps = 0;
    for (int s = 0; s < kNumSpans; ++s) mLower[s] = 0.0;
    ClearCheck();
    for (int s = 0; s < kNumSpans; ++s)
      for (int i = 0; i < kHistory; ++i) mHistUpper[s][i] = mHistLower[s][i] = 0.0;
    for (double& pre : mHistPre) pre = 0.0;
    mNextCheck = mChecks = 0;
  }

  // A known step of the levels (a gain the plug-in itself changed): the rule sees the levels
  // as if it had always been there.
  void Scale(double ratioFactor, double levelFactor) {
    const double postFactor = ratioFactor * levelFactor;
    mTrusted *= ratioFactor;
    mGain *= ratioFactor;
    mPMin *= postFactor;
    mPMax *= postFactor;
    mQMin *= levelFactor;
    mQMax *= levelFactor;
    mPLast *= postFactor;
    mQLast *= levelFactor;
    for (int i = 0; i < kLongSteps; ++i) {
      mStepPMin[i] *= postFactor;
      mStepPMax[i] *= postFactor;
      mStepQMin[i] *= levelFactor;
      mStepQMax[i] *= levelFactor;
    }
    for (int s = 0; s < kNumSpans; ++s) {
      mLower[s] *= ratioFactor;
      mUpper[s] *= ratioFactor;
      mLowest[s] *= ratioFactor;
      for (int i = 0; i < kHistory; ++i) {
        mHistUpper[s][i] *= ratioFactor;
        mHistLower[s][i] *= ratioFactor;
      }
    }
    mPreHigh *= levelFactor;
    for (double& pre : mHistPre) pre *= levelFactor;
  }

  // One metered frame: the two meters' levels and whether the post-FX meter's window is full.
  // The frame's gain difference is the step's.
  void Step(double preLevel, double postLevel, bool windowFull, double* gainDiff) {
    if (!windowFull) {
      Forget();
      *gainDiff = mTrusted;
      return;
    }
    *gainDiff = mGain;
    Take(preLevel, postLevel);
    if (++mFrames == mStepFrames) EndStep();
  }

  // A frame's levels into the current step's extremes.
  void Take(double preLevel, double postLevel) {
    mForgotten = false;
    mPLast = postLevel;
    mQLast = preLevel;
    if (mFrames == 0) {
      mPMin = mPMax = postLevel;
      mQMin = mQMax = preLevel;
      return;
    }
    mPMin = postLevel < mPMin ? postLevel : mPMin;
    mPMax = postLevel > mPMax ? postLevel : mPMax;
    mQMin = preLevel < mQMin ? preLevel : mQMin;
    mQMax = preLevel > mQMax ? preLevel : mQMax;
  }

  // The end of a step: each span's bracket, the step's gain, and at the end of an interval
  // the check.
  void EndStep() {
    mStepPMin[mNextStep] = mPMin;
    mStepPMax[mNextStep] = mPMax;
    mStepQMin[mNextStep] = mQMin;
    mStepQMax[mNextStep] = mQMax;
    if (++mNextStep == kLongSteps) mNextStep = 0;
    if (mSteps < kLongSteps) ++mSteps;
    if (mQMax > mPreHigh) mPreHigh = mQMax;
    static constexpr int kSpanSteps[kNumSpans] = {1, 1, kMidSteps, kLongSteps};
    // The last frame first: its own bracket, the ratio itself.
    double pMin = mPLast, qMin = mQLast, pMax = mPLast, qMax = mQLast;
    int i = mNextStep;  // the step before the next one taken into a span
    for (int s = 0, n = 0; s < kNumSpans; ++s) {
      // Extend the last span by the steps before it.
      for (; s > 0 && n < kSpanSteps[s] && n < mSteps; ++n) {
        i = i == 0 ? kLongSteps - 1 : i - 1;
        pMin = Min(pMin, mStepPMin[i]);
        pMax = Max(pMax, mStepPMax[i]);
        qMin = Min(qMin, mStepQMin[i]);
        qMax = Max(qMax, mStepQMax[i]);
      }
      mLower[s] = 0.0;
      if (s > 0 && n < kSpanSteps[s]) continue;
      if (!(qMin > kSilenceLevel && pMin > kSilenceLevel && pMax >= qMin * kMuteRatio)) continue;
      mLower[s] = pMin / qMax;
      const double upper = pMax / qMin;
      if (mUpper[s] == 0.0 || upper < mUpper[s]) mUpper[s] = upper;
      if (mLower[s] > mLowest[s]) mLowest[s] = mLower[s];
    }
    ClearStep();
    if (++mCheckSteps == kStepsPerCheck) Check();
    mGain = StepGain();
  }

  // The larger of the trusted gain and the lower bound of the span in use.
  double StepGain() const { return Max(mTrusted, mLower[mSpan]); }

  // The end of a check interval: into the history; the span in use and the trusted gain
  // move by the last second.
  void Check() {
    for (int s = 0; s < kNumSpans; ++s) {
      mHistUpper[s][mNextCheck] = mUpper[s];
      mHistLower[s][mNextCheck] = mLowest[s];
    }
    mHistPre[mNextCheck] = mPreHigh;
    if (++mNextCheck == kHistory) mNextCheck = 0;
    if (mChecks < kHistory) ++mChecks;
    ClearCheck();
    // The shortest span that agrees, else the longest, as summed up last.
    double upper[kParts], pre[kParts];
    int span = 0;
    bool summed = false;
    for (; span < kNumSpans; ++span) {
      summed = Summary(span, upper, pre);
      if (summed && Agree(span, upper)) break;
    }
    if (span == kNumSpans) {
      span = kNumSpans - 1;
      if (!summed) return;
    }
    mSpan = span;
    // Steady: each part's smallest upper bound within the tolerance of the others, a rise's
    // when the oldest part holds the smallest; and the pre-FX level not moving one way
    // through the second (its highest rising or falling from part to part) by more than
    // kPreRiseDb from the first half to the second. Programme that only grows or decays
    // (a crescendo, the release after the last note) reads a ratio off by its slope times a
    // misalignment longer than the span, and reads it steadily.
    int lowest = 0;
    double highest = upper[0];
    bool rising = true, falling = true;
    for (int k = 1; k < kParts; ++k) {
      if (upper[k] < upper[lowest]) lowest = k;
      highest = Max(highest, upper[k]);
      rising = rising && pre[k] > pre[k - 1];
      falling = falling && pre[k] < pre[k - 1];
    }
    const double target = upper[lowest];
    const double first = Max(pre[0], pre[1]), second = Max(pre[2], pre[3]);
    const bool preSteady =
        !(rising || falling) || (second <= first * mPreRise && first <= second * mPreRise);
    if (highest <= target * (lowest == 0 ? mRise : mFall) && preSteady) mTrusted = target;
  }

  // Span s over the last second: each part's smallest upper bound and the pre-FX level's
  // highest; false when a part holds too few brackets.
  bool Summary(int s, double* upper, double* pre) const {
    // Since the history was forgotten, the intervals there are.
    const int n = mChecks < kHistory ? mChecks : kHistory;
    if (n < kMinChecks) return false;
    int counted[kParts] = {};
    for (int k = 0; k < kParts; ++k) {
      upper[k] = std::numeric_limits<double>::infinity();
      pre[k] = 0.0;
    }
    for (int k = 0; k < n; ++k) {
      const int i = (mNextCheck + kHistory - n + k) % kHistory;
      const double u = mHistUpper[s][i];
      if (!(u > 0.0)) continue;
      const int part = k * kParts / n;
      ++counted[part];
      upper[part] = Min(upper[part], u);
      pre[part] = Max(pre[part], mHistPre[i]);
    }
    // Each part at least kMinShare of its intervals.
    for (int k = 0; k < kParts; ++k)
      if (counted[k] * kParts < n * kMinShare) return false;
    return true;
  }

  // Whether span s's brackets of the last second hold one gain.
  bool Agree(int s, const double* upper) const {
    double lower = 0.0, least = upper[0];
    for (int i = 0; i < kHistory; ++i) lower = Max(lower, mHistLower[s][i]);
    for (int k = 1; k < kParts; ++k) least = Min(least, upper[k]);
    return lower <= least * mAgree;
  }

  void ClearStep() {
    mFrames = 0;
    mPMin = mPMax = mQMin = mQMax = mPLast = mQLast = 0.0;
  }

  void ClearCheck() {
    mCheckSteps = 0;
    for (int s = 0; s < kNumSpans; ++s) mUpper[s] = mLowest[s] = 0.0;
    mPreHigh = 0.0;
  }

  static double DbFactor(double db) { return std::exp(db * 0.11512925464970228); }
  // The levels and bounds are never NaN: plain comparisons, inlined.
  static double Min(double a, double b) { return b < a ? b : a; }
  static double Max(double a, double b) { return b > a ? b : a; }
};
