// LoudnessMeter: window lengths, steady-state levels, edge cases and stored values.
#include "engine/dsp/loudness_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/levels.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A reproducible stereo test signal: a function of the frame index only (an integer LCG
// for noise, std::sin for tones), so every run and machine feeds the same samples.
struct TestSignal {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  double Noise() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(static_cast<int64_t>(state) >> 11) / 4503599627370496.0;  // [-1, 1)
  }
  // Frame n at rate fs: tones on both channels, a level step at 2 s, noise throughout.
  void Frame(int64_t n, double fs, double* l, double* r) {
    const double t = static_cast<double>(n) / fs;
    const double g = n < static_cast<int64_t>(2 * fs) ? 0.25 : 0.05;
    *l = g * std::sin(2.0 * kPi * 997.0 * t) + 0.02 * Noise();
    *r = g * 0.5 * std::sin(2.0 * kPi * 3000.0 * t + 0.5) + 0.1 * std::sin(2.0 * kPi * 60.0 * t) +
         0.02 * Noise();
  }
};

}  // namespace

TEST(LoudnessMeter, ModeValuesAndTexts) {
  EXPECT_EQ(kRmsSummed, 0);
  EXPECT_EQ(kRmsAveraged, 1);
  EXPECT_EQ(kEbuR128ML, 2);
  EXPECT_EQ(kEbuR128SL, 3);
  EXPECT_EQ(kVU, 4);
  EXPECT_EQ(kMaxPeak, 5);
  EXPECT_STREQ(MeasureModeText(kRmsSummed), "RMS Summed");
  EXPECT_STREQ(MeasureModeText(kRmsAveraged), "RMS Averaged");
  EXPECT_STREQ(MeasureModeText(kEbuR128ML), "EBU R128 ML");
  EXPECT_STREQ(MeasureModeText(kEbuR128SL), "EBU R128 SL");
  EXPECT_STREQ(MeasureModeText(kVU), "VU");
  EXPECT_STREQ(MeasureModeText(kMaxPeak), "Max Peak");
  EXPECT_STREQ(MeasureModeText(6), "");
  EXPECT_TRUE(IsEbuMode(kEbuR128ML));
  EXPECT_TRUE(IsEbuMode(kEbuR128SL));
  EXPECT_FALSE(IsEbuMode(kVU));
}

TEST(LoudnessMeter, WindowLengths) {
  LoudnessMeter m;
  m.Init(3000 / 1000.0, 44100.0, kRmsSummed);
  EXPECT_EQ(m.mWindowLength, 3 * 44100);
  m.Init(3000 / 1000.0, 44100.0, kRmsAveraged);
  EXPECT_EQ(m.mWindowLength, 3 * 44100);
  m.Init(3000 / 1000.0, 44100.0, kMaxPeak);
  EXPECT_EQ(m.mWindowLength, 441);
  m.Init(10 / 1000.0, 48000.0, kRmsSummed);
  EXPECT_EQ(m.mWindowLength, 480);
  m.Init(1776 / 1000.0, 44100.0, kRmsSummed);
  EXPECT_EQ(m.mWindowLength, 78321);  // 78321.6 truncated
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(fs);
    // The window argument is ignored outside the two RMS modes.
    m.Init(7.0, fs, kEbuR128ML);
    EXPECT_EQ(m.mWindowLength, static_cast<int>(0.4 * fs));
    m.Init(7.0, fs, kEbuR128SL);
    EXPECT_EQ(m.mWindowLength, static_cast<int>(3.0 * fs));
    m.Init(7.0, fs, kVU);
    EXPECT_EQ(m.mWindowLength, static_cast<int>(0.3 * fs));
    m.Init(7.0, fs, kMaxPeak);
    EXPECT_EQ(m.mWindowLength, static_cast<int>(0.01 * fs));
  }
  m.Init(1.0, 48000.0, kEbuR128SL);
  EXPECT_EQ(m.mWindowLength, 144000);
  EXPECT_EQ(m.mCoeff, std::pow(10.0, -1.0 / (3.0 * 1.3 * 48000.0)));
  EXPECT_EQ(LoudnessMeter::IntegrationTime(0.5, kRmsAveraged), 0.5);
}

TEST(LoudnessMeter, InitSetsConstantsAndSections) {
  LoudnessMeter m;
  m.Init(3.0, 96000.0, kVU);
  EXPECT_EQ(m.mMode, kVU);
  EXPECT_EQ(m.mVuDisplayGain, 7.943282347242814);
  EXPECT_EQ(m.mVuScale, 2.356194490192345);
  EXPECT_EQ(m.mVuCalibration, 1.0);
  EXPECT_EQ(m.mVuCoeff, (1.0 - std::exp(-23.271056693257727 / 96000.0)) * 0.5);
  for (int i = 0; i < 4; ++i) {
    const BiquadDesignValues& d = (i % 2 == 0) ? kKShelfDesign : kKHighPassDesign;
    const BiquadCoefficients c = DesignBiquad(d, 96000.0);
    EXPECT_EQ(m.mKFilter[i].mSampleRate, 96000.0);
    EXPECT_EQ(m.mKFilter[i].mFrequency, d.mFrequency);
    EXPECT_EQ(m.mKFilter[i].mB0, c.mB0);
    EXPECT_EQ(m.mKFilter[i].mA2, c.mA2);
    EXPECT_EQ(m.mKFilter[i].mA0Norm, 1.0);
  }
}

TEST(LoudnessMeter, WindowFullAfterExactlyWindowLengthFrames) {
  LoudnessMeter m;
  m.Init(3.0, 44100.0, kMaxPeak);
  ASSERT_EQ(m.mWindowLength, 441);
  for (int i = 1; i <= 440; ++i) {
    m.ProcessSample(0.1, 0.1);
    ASSERT_EQ(m.mCount, i);
    ASSERT_FALSE(m.WindowFull());
  }
  m.ProcessSample(0.1, 0.1);
  EXPECT_EQ(m.mCount, 441);
  EXPECT_TRUE(m.WindowFull());
  for (int i = 0; i < 1000; ++i) m.ProcessSample(0.1, 0.1);
  EXPECT_EQ(m.mCount, 441);
  m.Clear();
  EXPECT_EQ(m.mCount, 0);
  EXPECT_FALSE(m.WindowFull());
}

TEST(LoudnessMeter, ConstantOneSteadyState) {
  LoudnessMeter m;
  m.Init(0.01, 48000.0, kRmsSummed);
  double v = 0;
  for (int i = 0; i < 20000; ++i) v = m.ProcessSample(1.0, 1.0);
  EXPECT_NEAR(v, std::sqrt(2.0), 1e-12);
  m.Init(0.01, 48000.0, kRmsAveraged);
  for (int i = 0; i < 20000; ++i) v = m.ProcessSample(1.0, 1.0);
  EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(LoudnessMeter, FullScaleSineSteadyState) {
  const double fs = 48000.0;
  for (int mode : {kRmsSummed, kRmsAveraged}) {
    LoudnessMeter m;
    m.Init(1.0, fs, mode);
    double v = 0;
    for (int i = 0; i < 10 * 48000; ++i) {
      const double s = std::sin(2.0 * kPi * 1000.0 * i / fs);
      v = m.ProcessSample(s, s);
    }
    // One-pole ripple at 2 kHz with a 0.56 s time constant is about 1e-4.
    EXPECT_NEAR(v, mode == kRmsSummed ? 1.0 : std::sqrt(0.5), 5e-4) << mode;
  }
}

TEST(LoudnessMeter, MaxPeakHoldsTheLargestMagnitude) {
  LoudnessMeter m;
  m.Init(3.0, 44100.0, kMaxPeak);
  EXPECT_EQ(m.ProcessSample(0.5, 0.0), 0.5);
  EXPECT_EQ(m.ProcessSample(-0.8, 0.0), 0.8);
  EXPECT_EQ(m.ProcessSample(0.1, 0.0), 0.8);
  EXPECT_EQ(m.ProcessSample(0.0, -0.9), 0.9);  // channel 1 counts too
  m.Clear();
  EXPECT_EQ(m.ProcessSample(0.1, 0.0), 0.1);
}

TEST(LoudnessMeter, KWeightedSilenceIsTinyButNotZero) {
  for (int mode : {kEbuR128ML, kEbuR128SL}) {
    LoudnessMeter m;
    m.Init(3.0, 48000.0, mode);
    double v = 0;
    for (int i = 0; i < 48000 * 4; ++i) {
      v = m.ProcessSample(0.0, 0.0);
      ASSERT_GT(v, 0.0) << i;
    }
    EXPECT_LT(v, 1e-15);
    EXPECT_LT(v, kSilenceLevel);
  }
  // The plain RMS modes give exactly 0 on silence.
  LoudnessMeter m;
  m.Init(0.1, 48000.0, kRmsSummed);
  EXPECT_EQ(m.ProcessSample(0.0, 0.0), 0.0);
}

TEST(LoudnessMeter, VuIntegratorsNeverNegativeAndSilenceIsTinyPositive) {
  LoudnessMeter m;
  m.Init(3.0, 48000.0, kVU);
  double v = m.ProcessSample(0.0, 0.0);
  EXPECT_GT(v, 0.0);
  EXPECT_LT(v, 1e-12);
  // A loud burst, then silence: the first integrator's feedback term would drive it below
  // zero; both stay at or above 0.0.
  for (int i = 0; i < 4800; ++i) m.ProcessSample(1.0, -1.0);
  for (int i = 0; i < 48000 * 5; ++i) {
    v = m.ProcessSample(0.0, 0.0);
    ASSERT_GE(m.mVuState1, 0.0) << i;
    ASSERT_GE(m.mVuState2, 0.0) << i;
  }
  EXPECT_GT(v, 0.0);
  EXPECT_LT(v, 1e-12);
  EXPECT_EQ(v, m.mLevel * m.mVuDisplayGain);
}

TEST(LoudnessMeter, VuSteadyStateOfAConstant) {
  // At rest s1 = s2 = s with s (1 + 1 / 2.01) = x, so s = x 2.01 / 3.01.
  LoudnessMeter m;
  m.Init(3.0, 48000.0, kVU);
  double v = 0;
  for (int i = 0; i < 48000 * 5; ++i) v = m.ProcessSample(1.0, 1.0);
  const double s = (1.0 + 1e-15) * 2.01 / 3.01;
  EXPECT_NEAR(v, s * 2.356194490192345 * 7.943282347242814, 1e-9);
  // A sine of amplitude A: the rectified mean is 2A/pi, so the level is about 7.956 A.
  m.Clear();
  for (int i = 0; i < 48000 * 5; ++i) {
    const double x = 0.1 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0);
    v = m.ProcessSample(x, x);
  }
  EXPECT_NEAR(v, 0.1 * 2.0 / kPi * 2.01 / 3.01 * 2.356194490192345 * 7.943282347242814, 2e-3);
}

TEST(LoudnessMeter, ClearKeepsSetUpAndForgetsHistory) {
  LoudnessMeter m;
  m.Init(3.0, 48000.0, kRmsSummed);
  for (int i = 0; i < 100; ++i) m.ProcessSample(0.3, 0.3);
  m.Init(3.0, 48000.0, kEbuR128ML);
  EXPECT_EQ(m.mCount, 0);
  EXPECT_EQ(m.mLevel, 0.0);
  for (int i = 0; i < 100; ++i) m.ProcessSample(0.3, -0.2);
  const LoudnessMeter before = m;
  m.Clear();
  EXPECT_EQ(m.mMode, kEbuR128ML);
  EXPECT_EQ(m.mWindowLength, 19200);
  EXPECT_EQ(m.mCoeff, before.mCoeff);
  EXPECT_EQ(m.mLevel, 0.0);
  EXPECT_EQ(m.mCount, 0);
  EXPECT_EQ(m.mVuState1, 0.0);
  EXPECT_EQ(m.mVuState2, 0.0);
  for (int i = 0; i < 4; ++i) {
    const BiquadSection& s = m.mKFilter[i];
    EXPECT_EQ(s.mX0 + s.mX1 + s.mX2 + s.mY0 + s.mY1 + s.mY2, 0.0);
    EXPECT_EQ(s.mB0, before.mKFilter[i].mB0);
    EXPECT_EQ(s.mA1, before.mKFilter[i].mA1);
    EXPECT_EQ(s.mSampleRate, 48000.0);
  }
  EXPECT_EQ(m.mVuCoeff, before.mVuCoeff);
  // After a clear it behaves as freshly initialised.
  LoudnessMeter fresh;
  fresh.Init(3.0, 48000.0, kEbuR128ML);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(m.ProcessSample(0.1, 0.2), fresh.ProcessSample(0.1, 0.2));
}

// Block processing: any block size, levels written over an input buffer.
TEST(LoudnessMeter, ProcessBlockAnySizeAndAliasing) {
  const double fs = 48000.0;
  const int total = 8193 + 7 + 1 + 3000;
  std::vector<double> l(total), r(total);
  TestSignal sig;
  for (int n = 0; n < total; ++n) sig.Frame(n, fs, &l[n], &r[n]);
  for (int mode = 0; mode < kNumMeasureModes; ++mode) {
    LoudnessMeter a, b;
    a.Init(0.1, fs, mode);
    b.Init(0.1, fs, mode);
    std::vector<double> expect(total);
    for (int n = 0; n < total; ++n) expect[n] = a.ProcessSample(l[n], r[n]);
    std::vector<double> ch0 = l, ch1 = r;
    int pos = 0;
    double last = 0.0;
    for (int size : {1, 7, 8193, 0, 3000}) {
      last = b.ProcessBlock(ch0.data() + pos, ch1.data() + pos, ch0.data() + pos, size);
      pos += size;
    }
    ASSERT_EQ(pos, total);
    EXPECT_EQ(last, expect[total - 1]);
    for (int n = 0; n < total; ++n) ASSERT_EQ(ch0[n], expect[n]) << "mode " << mode << " n " << n;
    EXPECT_EQ(b.ProcessBlock(nullptr, nullptr, nullptr, 0), 0.0);
  }
}

// Stored exact values of the reproducible signal after 3 s at 48 kHz (window 0.25 s for the
// RMS modes), so that quiet numeric drift shows up. The tolerance, 1e-12 relative, allows
// for a different libm or FMA contraction but not for any change of the algorithm.
TEST(LoudnessMeter, StoredValues) {
  const double stored[kNumMeasureModes] = {
      0.082807061807485358,  // kRmsSummed
      0.058553434934206471,  // kRmsAveraged
      0.077744158760408577,  // kEbuR128ML
      0.15792146030604681,   // kEbuR128SL (still settling from the step at 2 s)
      0.61048608065959142,   // kVU
      0.26998601473015249,   // kMaxPeak
  };
  const double fs = 48000.0;
  for (int mode = 0; mode < kNumMeasureModes; ++mode) {
    LoudnessMeter m;
    m.Init(0.25, fs, mode);
    TestSignal sig;
    double v = 0;
    for (int64_t n = 0; n < 3 * 48000; ++n) {
      double l, r;
      sig.Frame(n, fs, &l, &r);
      v = m.ProcessSample(l, r);
    }
    EXPECT_NEAR(v / stored[mode], 1.0, 1e-12) << "mode " << mode << " got " << v;
  }
}

// A sample that is not finite never enters a meter: in every mode it counts as silence, so
// the meter goes on exactly as one fed silence there; a frame whose power overflows leaves
// the level finite too.
TEST(LoudnessMeter, NonFiniteSamplesCountAsSilence) {
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (int mode = 0; mode < kNumMeasureModes; ++mode) {
    SCOPED_TRACE(mode);
    LoudnessMeter a, b;
    a.Init(0.3, 48000.0, mode);
    b.Init(0.3, 48000.0, mode);
    TestSignal signal;
    for (int64_t n = 0; n < 24000; ++n) {
      double l, r;
      signal.Frame(n, 48000.0, &l, &r);
      const int k = static_cast<int>(n - 10000);
      if (k >= 0 && k < 6) {
        // Channel 0, channel 1, then both.
        const double x = bad[k % 3];
        ASSERT_EQ(a.ProcessSample(k < 3 ? x : l, k < 3 ? r : x),
                  b.ProcessSample(k < 3 ? 0.0 : l, k < 3 ? r : 0.0)) << n;
        continue;
      }
      ASSERT_EQ(a.ProcessSample(l, r), b.ProcessSample(l, r)) << n;
    }
    EXPECT_TRUE(std::isfinite(a.ProcessSample(1.7976931348623157e308, -1.7976931348623157e308)));
    for (int n = 0; n < 1000; ++n) ASSERT_TRUE(std::isfinite(a.ProcessSample(0.1, 0.1))) << n;
  }
}

// Two meters side by side give, bit for bit, what each gives frame by frame: levels, counts,
// levels held and filter histories, in every mode and in two different modes, across
// blocks of any size, with samples that are not finite and frames whose filters or power
// overflow.
TEST(LoudnessMeter, ProcessPairMatchesFrameByFrame) {
  const double fs = 44100.0;
  const int total = 4000;
  std::vector<double> l(total), r(total);
  TestSignal sig;
  for (int n = 0; n < total; ++n) sig.Frame(n, fs, &l[n], &r[n]);
  l[100] = std::nan("");
  r[200] = HUGE_VAL;
  l[300] = 1e200;  // the power overflows
  r[400] = -1.7976931348623157e308;  // the shelf overflows
  std::vector<double> l2(total), r2(total);
  for (int n = 0; n < total; ++n) {
    l2[n] = -0.5 * r[total - 1 - n];
    r2[n] = 0.7 * l[n];
  }
  for (int modeA = 0; modeA < kNumMeasureModes; ++modeA)
    for (int modeB : {modeA, (modeA + 3) % kNumMeasureModes}) {
      SCOPED_TRACE(testing::Message() << "modes " << modeA << " " << modeB);
      LoudnessMeter a, b, ea, eb;
      a.Init(0.03, fs, modeA);
      ea.Init(0.03, fs, modeA);
      b.Init(0.05, fs, modeB);
      eb.Init(0.05, fs, modeB);
      std::vector<double> expectA(total), expectB(total);
      for (int n = 0; n < total; ++n) {
        expectA[n] = ea.ProcessSample(l[n], r[n]);
        expectB[n] = eb.ProcessSample(l2[n], r2[n]);
      }
      std::vector<double> levelA(total), levelB(total);
      int pos = 0;
      for (int size : {1, 0, 5, 1300, 2000, 694}) {
        LoudnessMeter::ProcessPair(a, b, l.data() + pos, r.data() + pos, l2.data() + pos,
                                   r2.data() + pos, levelA.data() + pos, levelB.data() + pos,
                                   size);
        pos += size;
      }
      ASSERT_EQ(pos, total);
      for (int n = 0; n < total; ++n) {
        ASSERT_EQ(levelA[n], expectA[n]) << n;
        ASSERT_EQ(levelB[n], expectB[n]) << n;
      }
      for (const auto& [got, want] : {std::pair<LoudnessMeter*, LoudnessMeter*>{&a, &ea}, {&b, &eb}}) {
        EXPECT_EQ(got->mCount, want->mCount);
        EXPECT_EQ(got->mLevel, want->mLevel);
        for (int s = 0; s < 4; ++s) {
          const BiquadSection& x = got->mKFilter[s];
          const BiquadSection& y = want->mKFilter[s];
          EXPECT_EQ(x.mX0, y.mX0);
          EXPECT_EQ(x.mX1, y.mX1);
          EXPECT_EQ(x.mX2, y.mX2);
          EXPECT_EQ(x.mY0, y.mY0);
          EXPECT_EQ(x.mY1, y.mY1);
          EXPECT_EQ(x.mY2, y.mY2);
        }
      }
    }
}

// After the signal stops no state of a meter decays into subnormal numbers (which would
// slow every later frame), frame by frame and side by side, in every mode; the level still
// falls to silence.
TEST(LoudnessMeter, SilenceNeverLeavesSubnormalState) {
  const auto subnormal = [](double x) { return std::fpclassify(x) == FP_SUBNORMAL; };
  const auto stateSubnormal = [&](const LoudnessMeter& m) {
    bool any = subnormal(m.mLevel) || subnormal(m.mVuState1) || subnormal(m.mVuState2);
    for (const BiquadSection& s : m.mKFilter)
      for (double v : {s.mX0, s.mX1, s.mX2, s.mY0, s.mY1, s.mY2}) any = any || subnormal(v);
    return any;
  };
  const double fs = 48000.0;
  const int burst = 2000, silence = 400000;  // the 10 ms window falls below 1e-308 in 4 s
  std::vector<double> l(burst + silence, 0.0), r(burst + silence, 0.0);
  TestSignal sig;
  for (int n = 0; n < burst; ++n) sig.Frame(n, fs, &l[n], &r[n]);
  std::vector<double> silent(512, 0.0), levelA(512), levelB(512);
  for (int mode = 0; mode < kNumMeasureModes; ++mode) {
    SCOPED_TRACE(mode);
    LoudnessMeter plain, a, b;
    plain.Init(0.01, fs, mode);
    a.Init(0.01, fs, mode);
    b.Init(0.01, fs, mode);
    double level = 0.0;
    for (size_t n = 0; n < l.size(); ++n) {
      level = plain.ProcessSample(l[n], r[n]);
      ASSERT_FALSE(stateSubnormal(plain)) << n;
    }
    if (mode == kRmsSummed || mode == kRmsAveraged) {
      EXPECT_EQ(level, 0.0);
    }
    for (size_t pos = 0; pos < l.size(); pos += 512) {
      const int n = static_cast<int>(std::min<size_t>(512, l.size() - pos));
      LoudnessMeter::ProcessPair(a, b, l.data() + pos, r.data() + pos, silent.data(),
                                 silent.data(), levelA.data(), levelB.data(), n);
      ASSERT_FALSE(stateSubnormal(a)) << pos;
      ASSERT_FALSE(stateSubnormal(b)) << pos;
    }
    EXPECT_EQ(levelA[(l.size() - 1) % 512], level);
    EXPECT_EQ(a.mLevel, plain.mLevel);
  }
}
