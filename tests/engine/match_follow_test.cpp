// The automatic match's rule on its own, fed the two meters' levels: when the trusted gain
// moves and when it holds, each limit of the rule just inside and just outside.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/dsp/levels.h"
#include "engine/match_follow.h"

namespace {

constexpr double kRate = 48000.0;

double Db(double x) { return 20.0 * std::log10(x); }
double Lin(double db) { return std::pow(10.0, db / 20.0); }

// Levels per frame (pre-FX, post-FX) as functions of the time in seconds.
struct Levels {
  double pre, post;
};

struct Rule {
  MatchFollow f;
  double t = 0.0;   // seconds fed
  double gain = 0;  // the last frame's gain difference
  explicit Rule(double integration = 3.0, double trusted = 1.0) {
    f.Init(kRate, integration);
    f.Reset(trusted);
  }
  void Feed(double seconds, const std::function<Levels(double)>& levels) {
    const long n = std::lround(seconds * kRate);
    for (long i = 0; i < n; ++i, t += 1.0 / kRate) {
      const Levels l = levels(t);
      f.Step(l.pre, l.post, true, &gain);
    }
  }
  double TrustedDb() const { return Db(f.mTrusted); }
};

// A constant ratio of -6 dB: trusted after kMinChecks intervals of kStepsPerCheck steps of
// kStepSeconds (0.24 s), not before; a chain that gets 6 dB louder then is taken within two
// steps, before any check.
TEST(MatchFollowRule, TrustsASteadyRatioAfterItsIntervals) {
  Rule r;
  const auto ratio = [](double db) { return [db](double) { return Levels{0.1, 0.1 * Lin(db)}; }; };
  r.Feed(0.235, ratio(-6.0));
  EXPECT_NEAR(r.TrustedDb(), 0.0, 1e-9);
  r.Feed(0.01, ratio(-6.0));
  EXPECT_NEAR(r.TrustedDb(), -6.0, 1e-9);
  r.Feed(0.005, ratio(0.0));
  EXPECT_NEAR(Db(r.gain), 0.0, 1e-9);
  EXPECT_NEAR(r.TrustedDb(), -6.0, 1e-9);
}

// Only a ratio that counts moves anything: both sides above the silence level, the post-FX
// side no more than 40 dB under the pre-FX side.
TEST(MatchFollowRule, SilenceAndAMuteMoveNothing) {
  struct Case {
    double pre, post;
    bool moves;
  } cases[] = {
      {0.1, 0.1 * 0.0099, false}, {0.1, 0.1 * 0.0101, true},  // the mute's 40 dB
      {0.9e-5, 0.9e-5, false},    {1.1e-5, 1.1e-5, true},     // the silence level
      {0.1, 0.9e-5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post / c.pre);
    Rule r(3.0, 2.0);
    r.Feed(1.5, [&](double) { return Levels{c.pre, c.post}; });
    EXPECT_EQ(r.f.mTrusted != 2.0, c.moves);
    if (c.moves) {
      EXPECT_NEAR(r.f.mTrusted, c.post / c.pre, 1e-9);
    }
  }
}

// A ratio that keeps falling or rising (a meter draining after a mute, or recovering after
// it) moves nothing beyond the steadiness of the second: a fall of kFallDb (0.5 dB) across its
// parts, a rise of kRiseDb (0.1 dB), each at most a share of what the meter drains in half a
// second (a 10 s meter drains 0.77 dB a second). The rates are the ratio's in dB a second; the
// parts' smallest bounds lie 0.75 s apart. The ratio was -6 dB, trusted, for a second before:
// a fall from there, or a rise from a dip to -9 dB.
TEST(MatchFollowRule, ADrainingOrRecoveringRatioIsNotSteady) {
  struct Case {
    double integration;  // the meter's integration time
    double ratePerSecond;
    bool follows;
  } cases[] = {
      {3.0, -0.5, true},  {3.0, -1.0, false},   // kFallDb
      {10.0, -0.2, true}, {10.0, -0.4, false},  // kFallShareOfDrain
      {3.0, 0.1, true},   {3.0, 0.2, false},    // kRiseDb
      {10.0, 0.04, true}, {10.0, 0.08, false},  // kRiseShareOfDrain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.integration) + " s, " + std::to_string(c.ratePerSecond));
    Rule r(c.integration);
    r.Feed(1.5, [](double) { return Levels{0.1, 0.1 * Lin(-6.0)}; });
    ASSERT_NEAR(r.TrustedDb(), -6.0, 1e-9);
    const double from = c.ratePerSecond < 0 ? -6.0 : -9.0, start = r.t;
    r.Feed(4.0, [&](double t) {
      return Levels{0.1, 0.1 * Lin(from + c.ratePerSecond * (t - start))};
    });
    const double ratioDb = from + c.ratePerSecond * 4.0;
    if (c.follows) {
      EXPECT_NEAR(r.TrustedDb(), ratioDb, 0.5);
    } else {
      // At most a creep by the tolerance before the ratio moved far enough to show it.
      EXPECT_NEAR(r.TrustedDb(), -6.0, 0.5);
      EXPECT_GT(std::fabs(ratioDb + 6.0), 1.0);
    }
  }
}

// The pre-FX level growing or decaying through the whole second by more than kPreRiseDb
// (3 dB) from its first half to its second holds the trusted gain; programme that rises and
// falls within the second does not, nor a slower change.
TEST(MatchFollowRule, PreFxLevelThatOnlyGrowsOrDecaysHolds) {
  struct Case {
    std::function<double(double)> preDb;
    bool moves;
  } cases[] = {
      {[](double t) { return -20.0 + 12.0 * t; }, false},  // 6 dB a half second, rising
      {[](double t) { return -20.0 - 12.0 * t; }, false},  // and decaying
      {[](double t) { return -20.0 + 4.0 * t; }, true},    // 2 dB
      {[](double t) { return -20.0 + 12.0 * std::sin(20.0 * t); }, true},  // up and down
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    Rule r;
    r.Feed(1.0, [](double) { return Levels{0.0, 0.0}; });
    const double start = r.t;
    r.Feed(1.5, [&](double t) {
      const double pre = Lin(cases[i].preDb(t - start));
      return Levels{pre, pre * 0.5};
    });
    EXPECT_EQ(std::fabs(r.TrustedDb()) > 1.0, cases[i].moves);
  }
}

// The span in use is the shortest whose brackets of the last second agree: the ratio itself
// when the post-FX side is exact (within kAgreeDb, 0.01 dB), one step of 2.5 ms, kMidSteps
// (25 ms) or kLongSteps (120 ms), by how far the post-FX side is off.
TEST(MatchFollowRule, TheSpanIsAsLongAsTheMisalignment) {
  // A pre-FX level that swings by 12 dB in 0.3 s; the post-FX side 6 dB under it, late by d.
  const auto pre = [](double t) { return Lin(-20.0 + 6.0 * std::sin(2.0 * 3.14159265 * t / 0.3)); };
  struct Case {
    double d;
    int span;
    double withinDb;  // how far above the gain the span's brackets leave the trusted gain
  } cases[] = {{0.0, 0, 1e-9}, {0.001, 1, 0.3}, {0.02, 2, 1.0}, {0.1, 3, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    Rule r;
    r.Feed(2.0, [&](double t) { return Levels{pre(t), 0.5 * pre(t - c.d)}; });
    EXPECT_EQ(r.f.mSpan, c.span);
    // Never under the chain's gain: the output is not louder.
    EXPECT_GE(r.TrustedDb(), Db(0.5) - 1e-9);
    EXPECT_LE(r.TrustedDb(), Db(0.5) + c.withinDb);
  }
  // A ratio off by 0.005 dB from step to step still holds one gain; by 0.02 dB it does not.
  for (double jitter : {0.005, 0.02}) {
    SCOPED_TRACE(jitter);
    Rule r;
    r.Feed(1.2, [&](double t) {
      const bool odd = static_cast<long>(t / MatchFollow::kStepSeconds) % 2;
      return Levels{0.1, 0.05 * Lin(odd ? jitter : 0.0)};
    });
    EXPECT_EQ(r.f.mSpan, jitter < 0.01 ? 0 : 2);
  }
}

// A second whose parts hold too few intervals with a bracket (under kMinShare, 40 %) moves
// nothing.
TEST(MatchFollowRule, ASecondMostlyOfSilenceMovesNothing) {
  for (int on : {3, 5}) {
    SCOPED_TRACE(on);
    Rule r;
    r.Feed(1.5, [&](double t) {
      const long interval = static_cast<long>(t / 0.02);
      return Levels{interval % 10 < on ? 0.1 : 0.0, 0.05};
    });
    EXPECT_EQ(std::fabs(r.TrustedDb()) > 1.0, on == 5);
  }
}

}  // namespace
