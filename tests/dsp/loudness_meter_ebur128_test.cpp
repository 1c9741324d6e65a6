// The EBU modes of LoudnessMeter against libebur128's momentary and short-term loudness
// on a reproducible signal.
//
// What the definitions allow: our meter smooths the K-weighted power L^2 + R^2 with
// a one-pole of coefficient 10^(-1 / (1.3 T fs)) (time constant 0.565 T), where BS.1770
// and libebur128 take the mean over a rectangular window of T (0.4 s or 3 s). On a
// stationary signal both give the same mean power, so
//   LUFS = 10 log10(mean power) - 0.691 = LinearToDb(level) - 0.691
// (the displays subtract 0.7). The comparison is therefore made on steady
// segments, once the one-pole has settled, with a tolerance for the different windows'
// fluctuation on noise. The sections equal libebur128's except for the high-pass
// numerator, VH / a0 x (1, -2, 1) instead of (1, -2, 1): a fixed gain of
// 20 log10(VH / a0) dB, essentially 0 at 48 kHz, which is added to the reference.
#include <gtest/gtest.h>

#if defined(MEVOX_HAVE_EBUR128)

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/dsp/levels.h"
#include "engine/dsp/loudness_meter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSegmentSeconds = 20.0;
constexpr int kSegments = 3;

// Reproducible: a function of the frame index and an integer LCG only.
struct Signal {
  double fs;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  explicit Signal(double rate) : fs(rate) {}
  double Noise() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(static_cast<int64_t>(state) >> 11) / 4503599627370496.0;
  }
  double Tone(double f, double t, double phase = 0.0) { return std::sin(2.0 * kPi * f * t + phase); }
  void Frame(int64_t n, double* l, double* r) {
    const double t = static_cast<double>(n) / fs;
    const int seg = static_cast<int>(t / kSegmentSeconds);
    const double n1 = Noise(), n2 = Noise();
    // Levels rise from segment to segment, so that the smoothers settle from below: after
    // 15 s the short-term one-pole (time constant 1.7 s) is within 0.001 dB.
    switch (seg) {
      case 0:  // quiet noise with a high tone, about -38 LUFS
        *l = 0.01 * n1 + 0.003 * Tone(8000.0, t);
        *r = 0.01 * n2;
        break;
      case 1:  // two steady tones, about -21 LUFS
        *l = 0.1 * Tone(997.0, t);
        *r = 0.05 * Tone(2500.0, t, 0.3);
        break;
      default:  // louder multitone with noise, different on the two channels, about -15 LUFS
        *l = 0.2 * Tone(60.0, t) + 0.1 * Tone(440.0, t) + 0.05 * Tone(5000.0, t) + 0.03 * n1;
        *r = 0.15 * Tone(150.0, t) + 0.08 * Tone(1200.0, t) + 0.04 * Tone(12000.0, t) +
             0.03 * n2;
        break;
    }
  }
};

struct Point {
  int segment;
  double ourMl, ourSl;  // LinearToDb of our levels
  double refM, refS;    // libebur128, LUFS
};

// Check points: every 0.25 s over the last 5 s of each segment, once the one-pole has
// settled (15 s is almost 9 time constants of the short-term smoother).
constexpr double kFirstCheck = 15.0;
constexpr double kCheckStep = 0.25;

// Feeds the signal to both meters (libebur128 in blocks of at most 512 frames, each ending
// on a check point) and returns the values at the check points.
std::vector<Point> RunBoth(double fs) {
  LoudnessMeter ml, sl;
  ml.Init(3.0, fs, kEbuR128ML);
  sl.Init(3.0, fs, kEbuR128SL);
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(fs), EBUR128_MODE_S);
  EXPECT_NE(st, nullptr);
  Signal sig(fs);
  std::vector<int64_t> checks;
  std::vector<int> segOf;
  for (int s = 0; s < kSegments; ++s) {
    for (double t = kFirstCheck; t <= kSegmentSeconds + 1e-9; t += kCheckStep) {
      checks.push_back(static_cast<int64_t>((s * kSegmentSeconds + t) * fs));
      segOf.push_back(s);
    }
  }
  std::vector<double> block(2 * 512);
  std::vector<Point> out;
  int64_t pos = 0;
  double lm = 0, ls = 0;
  for (size_t c = 0; c < checks.size(); ++c) {
    while (pos < checks[c]) {
      const int n = static_cast<int>(std::min<int64_t>(512, checks[c] - pos));
      for (int i = 0; i < n; ++i) {
        double l, r;
        sig.Frame(pos + i, &l, &r);
        block[2 * i] = l;
        block[2 * i + 1] = r;
        lm = ml.ProcessSample(l, r);
        ls = sl.ProcessSample(l, r);
      }
      EXPECT_EQ(ebur128_add_frames_double(st, block.data(), n), EBUR128_SUCCESS);
      pos += n;
    }
    Point p;
    p.segment = segOf[c];
    p.ourMl = LinearToDb(lm);
    p.ourSl = LinearToDb(ls);
    EXPECT_EQ(ebur128_loudness_momentary(st, &p.refM), EBUR128_SUCCESS);
    EXPECT_EQ(ebur128_loudness_shortterm(st, &p.refS), EBUR128_SUCCESS);
    out.push_back(p);
  }
  ebur128_destroy(&st);
  return out;
}

// The fixed gain of our high-pass numerator against libebur128's (1, -2, 1).
double HighPassOffsetDb(double fs) {
  const BiquadCoefficients h = DesignBiquad(kKHighPassDesign, fs);
  return 20.0 * std::log10(kKHighPassDesign.mHighGain / h.mA0);
}

// Tolerances, dB, per segment. The tones agree to within 0.001 dB (the one-pole's ripple
// and libebur128's window holding a fraction of a period). On noise a 0.4 s rectangular
// window and a 0.23 s one-pole fluctuate differently: up to about 0.03 dB here (M), 0.008
// dB over 3 s (S); the tolerances leave a factor of about 3.
constexpr double kTolM[kSegments] = {0.1, 0.005, 0.1};
constexpr double kTolS[kSegments] = {0.03, 0.005, 0.03};

void Compare(double fs) {
  const std::vector<Point> pts = RunBoth(fs);
  const double offset = HighPassOffsetDb(fs);
  double worstM[kSegments] = {}, worstS[kSegments] = {};
  for (const Point& p : pts) {
    SCOPED_TRACE(testing::Message() << "fs " << fs << " segment " << p.segment);
    const double dm = p.ourMl - 0.691 - (p.refM + offset);
    const double ds = p.ourSl - 0.691 - (p.refS + offset);
    worstM[p.segment] = std::max(worstM[p.segment], std::fabs(dm));
    worstS[p.segment] = std::max(worstS[p.segment], std::fabs(ds));
    EXPECT_NEAR(dm, 0.0, kTolM[p.segment]);
    EXPECT_NEAR(ds, 0.0, kTolS[p.segment]);
    // As the displays show it (0.7 dB lower): within the rounding of 0.691 to 0.7 more.
    EXPECT_NEAR(p.ourSl - 0.7, p.refS + offset, kTolS[p.segment] + 0.01);
  }
  for (int s = 0; s < kSegments; ++s)
    std::printf("fs %.0f segment %d: worst |M| %.4f dB, worst |S| %.4f dB\n", fs, s, worstM[s], worstS[s]);
}

}  // namespace

TEST(LoudnessMeterEbur128, MomentaryAndShortTermAt48k) { Compare(48000.0); }
TEST(LoudnessMeterEbur128, MomentaryAndShortTermAt44k1) { Compare(44100.0); }
TEST(LoudnessMeterEbur128, MomentaryAndShortTermAt96k) { Compare(96000.0); }

// Beside the tolerance: our values at 48 kHz stored exactly (LinearToDb of the level, dB),
// so that quiet numeric drift shows up. 1e-9 dB allows for another libm, nothing more.
TEST(LoudnessMeterEbur128, StoredValuesAt48k) {
  const double storedMl[kSegments] = {-37.627538264222366, -20.599198205817295, -14.442246771810973};
  const double storedSl[kSegments] = {-37.635335201371724, -20.598639016646917, -14.42561317057455};
  const std::vector<Point> pts = RunBoth(48000.0);
  for (int s = 0; s < kSegments; ++s) {
    // The last check point of segment s: its end.
    const Point* last = nullptr;
    for (const Point& p : pts)
      if (p.segment == s) last = &p;
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->ourMl, storedMl[s], 1e-9) << s;
    EXPECT_NEAR(last->ourSl, storedSl[s], 1e-9) << s;
  }
}

#else

TEST(LoudnessMeterEbur128, SkippedWithoutLibebur128) {
  GTEST_SKIP() << "libebur128 not found by pkg-config";
}

#endif
