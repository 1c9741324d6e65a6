#pragma once
// How the automatic match's gain difference follows the ratio of the two meters, post-FX level
// over pre-FX level. The meters see the chain at different times (a latency not compensated,
// a meter just cleared, programme starting after silence), and the gain divides the post-FX
// side, so a ratio read too low lifts the output. The rule:
// - the ratio counts only while both levels are above the silence level and the post-FX level
//   lies no more than 40 dB under the pre-FX level (a chain that mutes is not compensated);
//   on every other frame, and until the post-FX meter's window is full, the gain holds;
// - a ratio above the gain is taken at once (the output only gets quieter);
// - the gain falls toward a lower ratio by at most kFallDbPerSecond, and only while both the
//   ratio and the pre-FX level have stayed steady over the last check interval: while a meter
//   is still catching up with an onset, the ratio rises, and the gain waits for it.
// One step serves the frame-by-frame path and the chunk kernels alike, so both give the same
// bits. Plain data; [audio], mutex held, except Init.
#include <cmath>
#include <limits>

#include "engine/dsp/levels.h"

struct MatchFollow {
  static constexpr double kFallDbPerSecond = 6.0;
  // A level or ratio that rises faster than this over a check interval is still settling.
  static constexpr double kSteadyDbPerSecond = 0.5;
  static constexpr double kCheckSeconds = 0.02;
  // 40 dB: a post-FX level further under the pre-FX level is a mute, not a gain to match.
  static constexpr double kMuteRatio = 0.01;

  // Set by Init from the sample rate.
  double mFallStep = 1.0;    // the largest fall of one frame, as a factor
  double mSteadyRise = 1.0;  // the largest rise over one interval that still counts as steady
  int mInterval = 1;         // frames per check

  int mCount = 0;            // frames that counted since the last check
  double mLastRatio = 0.0;   // the ratio at the last check; 0.0: none since the match held
  double mLastLevel = 0.0;   // the pre-FX level at the last check
  bool mFallOpen = false;    // the last check found both steady

  // [any], mutex held.
  void Init(double sampleRate) {
    mFallStep = std::exp(-kFallDbPerSecond / sampleRate * 0.11512925464970228);
    mSteadyRise = std::exp(kSteadyDbPerSecond * kCheckSeconds * 0.11512925464970228);
    mInterval = static_cast<int>(kCheckSeconds * sampleRate);
    if (mInterval < 1) mInterval = 1;
    Reset();
  }

  // Forgets the checks: the gain may fall again only after a whole steady interval.
  void Reset() {
    mCount = 0;
    mLastRatio = 0.0;
    mLastLevel = 0.0;
    mFallOpen = false;
  }

  // A known step of the levels (a gain the plug-in itself changed): the checks see the levels
  // as if it had always been there.
  void Scale(double ratioFactor, double levelFactor) {
    mLastRatio *= ratioFactor;
    mLastLevel *= levelFactor;
  }

  // The ratio of one metered frame's levels, or NaN when the match must hold on it.
  static double Ratio(double preLevel, double postLevel) {
    const bool counts = preLevel > kSilenceLevel && postLevel > kSilenceLevel &&
                        postLevel >= preLevel * kMuteRatio;
    return counts ? postLevel / preLevel : std::numeric_limits<double>::quiet_NaN();
  }

  // One metered frame: ratio from Ratio (NaN: hold), preLevel the pre-FX meter's level.
  void Step(double ratio, double preLevel, double* gainDiff) {
    if (std::isnan(ratio)) {
      Reset();
      return;
    }
    if (++mCount >= mInterval) {
      mCount = 0;
      mFallOpen = mLastRatio > 0.0 && !(ratio > mLastRatio * mSteadyRise) &&
                  !(preLevel > mLastLevel * mSteadyRise);
      mLastRatio = ratio;
      mLastLevel = preLevel;
    }
    const double lowest = mFallOpen ? *gainDiff * mFallStep : *gainDiff;
    *gainDiff = ratio > lowest ? ratio : lowest;
  }
};
