// BiquadSection and the pure K-weighting coefficient design.
#include "engine/dsp/biquad_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;

// |H(e^{j 2 pi f / fs})| of a normalised section.
double DigitalMagnitude(const BiquadCoefficients& c, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);  // z^-1
  const std::complex<double> num = c.mB0 + c.mB1 * z1 + c.mB2 * z1 * z1;
  const std::complex<double> den = 1.0 + c.mA1 * z1 + c.mA2 * z1 * z1;
  return std::abs(num / den);
}

// |H(j w)| of the analogue prototype (VH s^2 + VB s/Q + VL) / (s^2 + s/Q + 1), s = j w
// normalised to 2 pi f0.
double AnalogueMagnitude(const BiquadDesignValues& d, double w) {
  const std::complex<double> s(0.0, w);
  const std::complex<double> num = d.mHighGain * s * s + d.mBandGain * s / d.mQ + d.mLowGain;
  const std::complex<double> den = s * s + s / d.mQ + 1.0;
  return std::abs(num / den);
}

double Db(double x) { return 20.0 * std::log10(x); }

}  // namespace

// ITU-R BS.1770-4, Table 1 (pre-filter) and Table 2 (RLB filter), 48 kHz.
TEST(BiquadDesign, KWeightingAt48kMatchesBs1770Table) {
  const BiquadCoefficients s = DesignBiquad(kKShelfDesign, 48000.0);
  // The table prints 14 decimals; the design reproduces them to about 1e-15. 1e-12 leaves
  // room for a different libm's tan and still catches any change of a design value.
  const double tol = 1e-12;
  EXPECT_NEAR(s.mB0, 1.53512485958697, tol);
  EXPECT_NEAR(s.mB1, -2.69169618940638, tol);
  EXPECT_NEAR(s.mB2, 1.19839281085285, tol);
  EXPECT_NEAR(s.mA1, -1.69065929318241, tol);
  EXPECT_NEAR(s.mA2, 0.73248077421585, tol);

  const BiquadCoefficients h = DesignBiquad(kKHighPassDesign, 48000.0);
  EXPECT_NEAR(h.mB0, 1.0, tol);
  EXPECT_NEAR(h.mB1, -2.0, tol);
  EXPECT_NEAR(h.mB2, 1.0, tol);
  EXPECT_NEAR(h.mA1, -1.99004745483398, tol);
  EXPECT_NEAR(h.mA2, 0.99007225036621, tol);
}

TEST(BiquadDesign, HeldPiF0IsPiTimesF0) {
  EXPECT_NEAR(kKShelfDesign.mPiF0, kPi * kKShelfDesign.mFrequency, 1e-9);
  EXPECT_NEAR(kKHighPassDesign.mPiF0, kPi * kKHighPassDesign.mFrequency, 1e-9);
}

TEST(BiquadDesign, IntermediateValues) {
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
    for (const BiquadDesignValues* d : {&kKShelfDesign, &kKHighPassDesign}) {
      const BiquadCoefficients c = DesignBiquad(*d, fs);
      EXPECT_EQ(c.mK, std::tan(d->mPiF0 / fs));
      EXPECT_EQ(c.mKSquared, c.mK * c.mK);
      EXPECT_EQ(c.mA0, c.mKSquared + c.mK / d->mQ + 1.0);
    }
  }
}

// Stored values at the other rates (computed independently from the design equations in
// IEEE double), so that any change of the design shows up.
struct StoredSet {
  double fs;
  double shelf[5];  // b0 b1 b2 a1 a2
  double hp[5];
};
constexpr StoredSet kStored[] = {
    {44100.0,
     {1.5308412300503516, -2.6509799951547377, 1.1690790799215913, -1.6636551132560207,
      0.7125954280732257},
     {0.9995600645425158, -1.9991201290850316, 0.9995600645425158, -1.9891696736297952,
      0.989199035787039}},
    {96000.0,
     {1.5597142289758006, -2.9267415782510913, 1.3782612023158232, -1.844609469890109,
      0.8558433229306415},
     {1.0024927889863444, -2.004985577972689, 1.0024927889863444, -1.9950175447247156,
      0.9950237590409234}},
    {192000.0,
     {1.5722272150912833, -3.0472830515615597, 1.4779713409796136, -1.9222022306074886,
      0.925117735116826},
     {1.0037426753714376, -2.007485350742875, 1.0037426753714376, -1.9975072228407,
      0.9975087783555097}},
};

TEST(BiquadDesign, StoredCoefficientsAtOtherRates) {
  for (const StoredSet& st : kStored) {
    SCOPED_TRACE(st.fs);
    const BiquadCoefficients s = DesignBiquad(kKShelfDesign, st.fs);
    const BiquadCoefficients h = DesignBiquad(kKHighPassDesign, st.fs);
    const double got_s[5] = {s.mB0, s.mB1, s.mB2, s.mA1, s.mA2};
    const double got_h[5] = {h.mB0, h.mB1, h.mB2, h.mA1, h.mA2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(got_s[i], st.shelf[i], 1e-12) << "shelf " << i;
      EXPECT_NEAR(got_h[i], st.hp[i], 1e-12) << "high-pass " << i;
    }
  }
}

// Sanity at 44.1, 48, 96 and 192 kHz from the properties of the design, not from numbers:
// stable poles, the prototype's gains at DC and Nyquist, and the bilinear transform's
// frequency mapping (digital response at f = analogue response at tan(pi f/fs) / K).
TEST(BiquadDesign, SanityAtCommonRates) {
  for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(fs);
    for (const BiquadDesignValues* d : {&kKShelfDesign, &kKHighPassDesign}) {
      const BiquadCoefficients c = DesignBiquad(*d, fs);
      // Stability triangle: |a2| < 1 and |a1| < 1 + a2.
      EXPECT_LT(std::fabs(c.mA2), 1.0);
      EXPECT_LT(std::fabs(c.mA1), 1.0 + c.mA2);
      // DC gain VL and Nyquist gain VH.
      const double dc = (c.mB0 + c.mB1 + c.mB2) / (1.0 + c.mA1 + c.mA2);
      const double ny = (c.mB0 - c.mB1 + c.mB2) / (1.0 - c.mA1 + c.mA2);
      EXPECT_NEAR(dc, d->mLowGain, 1e-9);
      EXPECT_NEAR(ny, d->mHighGain, 1e-12);
      // Frequency mapping at a few frequencies, and at f0 itself where the analogue value
      // is sqrt(VB^2 + Q^2 (VH - VL)^2) at every rate.
      for (double f : {20.0, 38.0, 100.0, 997.0, 1681.97, 4000.0, 10000.0, 18000.0}) {
        const double w = std::tan(kPi * f / fs) / c.mK;
        EXPECT_NEAR(DigitalMagnitude(c, f, fs) / AnalogueMagnitude(*d, w), 1.0, 1e-9)
            << "f " << f;
      }
      const double at_f0 = std::sqrt(d->mBandGain * d->mBandGain +
                                     d->mQ * d->mQ * (d->mHighGain - d->mLowGain) *
                                         (d->mHighGain - d->mLowGain));
      EXPECT_NEAR(DigitalMagnitude(c, d->mFrequency, fs), at_f0, 1e-9);
    }
    // The whole K-weighting: the shelf is +4 dB at high frequencies (VH = 1.58486 is
    // +3.99984 dB), and at 997 Hz the pair gains about 0.69 dB, which is why BS.1770
    // subtracts 0.691 dB. Away from 48 kHz the bilinear warping, anchored at f0, moves the
    // 997 Hz gain of the shelf slightly (0.664 dB at 192 kHz). The high-pass numerator is
    // VH / a0 instead of exactly 1: its passband gain drifts by 20 log10(VH / a0) away
    // from 48 kHz (-0.004 dB at 44.1 kHz, +0.022 dB at 96 kHz, +0.032 dB at 192 kHz).
    const BiquadCoefficients s = DesignBiquad(kKShelfDesign, fs);
    const BiquadCoefficients h = DesignBiquad(kKHighPassDesign, fs);
    const double hpPassband = kKHighPassDesign.mHighGain / h.mA0;
    const double k997 = DigitalMagnitude(s, 997.0, fs) * DigitalMagnitude(h, 997.0, fs);
    EXPECT_NEAR(Db(k997) - Db(hpPassband), 0.691, fs == 48000.0 ? 0.002 : 0.03);
    EXPECT_NEAR(Db(DigitalMagnitude(s, 0.45 * fs, fs)), 3.9998, 0.15);
    EXPECT_LT(Db(DigitalMagnitude(h, 10.0, fs)), -10.0);
    EXPECT_LT(std::fabs(Db(hpPassband)), 0.035);
  }
}

TEST(BiquadSection, DesignStoresValuesAndCoefficients) {
  BiquadSection b;
  b.Design(kKShelfDesign, 44100.0);
  const BiquadCoefficients c = DesignBiquad(kKShelfDesign, 44100.0);
  EXPECT_EQ(b.mSampleRate, 44100.0);
  EXPECT_EQ(b.mFrequency, kKShelfDesign.mFrequency);
  EXPECT_EQ(b.mBandGain, kKShelfDesign.mBandGain);
  EXPECT_EQ(b.mLowGain, kKShelfDesign.mLowGain);
  EXPECT_EQ(b.mHighGain, kKShelfDesign.mHighGain);
  EXPECT_EQ(b.mQ, kKShelfDesign.mQ);
  EXPECT_EQ(b.mK, c.mK);
  EXPECT_EQ(b.mKSquared, c.mKSquared);
  EXPECT_EQ(b.mA0, c.mA0);
  EXPECT_EQ(b.mA0Norm, 1.0);
  EXPECT_EQ(b.mA1, c.mA1);
  EXPECT_EQ(b.mA2, c.mA2);
  EXPECT_EQ(b.mB0, c.mB0);
  EXPECT_EQ(b.mB1, c.mB1);
  EXPECT_EQ(b.mB2, c.mB2);
}

// Stored outputs of both sections for a reproducible input, so that any change of the
// recursion shows up. The tolerance, 1e-12 relative, allows for a different libm or FMA
// contraction but not for a change of the algorithm.
TEST(BiquadSection, ProcessGivesTheStoredOutputs) {
  struct Stored {
    int frame;
    double highPass48k;
    double shelf44k1;
  };
  const Stored stored[] = {
      {0, 0.65515398979187112, 1.0029367396053819},
      {1, 0.29829376980069089, 0.39836288911038586},
      {2, 0.66545513646807775, 0.93917828306122175},
      {99, 0.18876472053351717, 0.21211331185922713},
      {999, -0.24620830422251883, -0.54126073977279432},
  };
  BiquadSection hp, shelf;
  hp.Design(kKHighPassDesign, 48000.0);
  shelf.Design(kKShelfDesign, 44100.0);
  unsigned s = 12345;
  size_t next = 0;
  for (int i = 0; i < 1000; ++i) {
    s = s * 1103515245u + 12345u;
    const double in = (static_cast<double>(s >> 8) / 8388608.0) - 1.0;
    const double y = hp.Process(in);
    const double z = shelf.Process(in);
    if (next < sizeof stored / sizeof stored[0] && stored[next].frame == i) {
      EXPECT_NEAR(y, stored[next].highPass48k, 1e-12 * std::fabs(stored[next].highPass48k)) << i;
      EXPECT_NEAR(z, stored[next].shelf44k1, 1e-12 * std::fabs(stored[next].shelf44k1)) << i;
      ++next;
    }
  }
  EXPECT_EQ(next, sizeof stored / sizeof stored[0]);
  // A cleared section starts again as a new one; the design stays.
  hp.ClearHistory();
  BiquadSection fresh;
  fresh.Design(kKHighPassDesign, 48000.0);
  for (double x : {0.5, -0.25, 0.0}) EXPECT_EQ(hp.Process(x), fresh.Process(x));
}

TEST(BiquadSection, SilenceStaysOutOfSubnormals) {
  BiquadSection shelf, hp;
  shelf.Design(kKShelfDesign, 48000.0);
  hp.Design(kKHighPassDesign, 48000.0);
  double y = 0.0;
  for (int i = 0; i < 48000 * 5; ++i) {
    y = hp.Process(shelf.Process(0.0));
    ASSERT_TRUE(y == 0.0 || std::fabs(y) >= 2.2250738585072014e-308) << i;
  }
  EXPECT_GT(y, 0.0);
  EXPECT_LT(y, 1e-18);
}

// mA0Norm is 1.0 after every design; should anything set another value, each output is
// still divided by it.
TEST(BiquadSection, OutputIsDividedByA0Norm) {
  BiquadSection a, b;
  a.Design(kKShelfDesign, 48000.0);
  b.Design(kKShelfDesign, 48000.0);
  b.mA0Norm = 2.0;
  const double x = 0.5 + 1e-25;
  const double expect = (b.mB0 * x) / 2.0 + 1e-25;
  EXPECT_EQ(b.Process(0.5), expect);
  EXPECT_EQ(a.Process(0.5), a.mB0 * x + 1e-25);
}

// A sample that is not finite never enters the history: the section filters on as if it
// had been silence; an output that overflows clears the history instead of keeping it.
TEST(BiquadSection, NonFiniteNeverEntersTheHistory) {
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  BiquadSection a, b;
  a.Design(kKShelfDesign, 48000.0);
  b.Design(kKShelfDesign, 48000.0);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::sin(i * 0.05);
    const bool isBad = i >= 1000 && i < 1003;
    ASSERT_EQ(a.Process(isBad ? bad[i - 1000] : x), b.Process(isBad ? 0.0 : x)) << i;
  }
  const double y = a.Process(1.7976931348623157e308);
  EXPECT_TRUE(std::isfinite(y));
  for (double h : {a.mX0, a.mX1, a.mX2, a.mY0, a.mY1, a.mY2}) EXPECT_TRUE(std::isfinite(h));
  EXPECT_TRUE(std::isfinite(a.Process(0.5)));
}
