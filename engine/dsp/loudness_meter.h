#pragma once
// LoudnessMeter: turns a stereo stream into one linear level per frame in one
// of six measure modes. Plain data, no allocation at all (the integration is a one-pole
// smoother, so no window memory is needed), no dependency on the kit or the plug-in.
//
// Each operation names its thread; "mutex held" is the owning instance's. Nothing here locks.
//
// In the EBU modes the level is sqrt of the smoothed K-weighted L^2 + R^2, so on a steady
// signal LinearToDb(level) - 0.691 is the BS.1770 loudness in LUFS (the displays subtract
// kEbuDisplayOffsetDb). The smoothing is a one-pole of time constant 0.565 T, not BS.1770's
// rectangular window of T, so on changing signals the two differ (tests/dsp compares them
// with libebur128 on steady segments).
#include <cmath>

#include "engine/dsp/biquad_section.h"
#include "engine/dsp/measure_mode.h"

struct LoudnessMeter {
  // The RMS modes' smallest power (a level of 1e-15, -300 dB), and the smoothed mean square
  // below which their level reads as 0.0: silence then settles at the floor and shows none.
  static constexpr double kMeanSquareFloor = 1e-30;
  static constexpr double kSilentMeanSquare = 2e-30;

  // Indices into mKFilter.
  enum { kShelf0 = 0, kHighPass0 = 1, kShelf1 = 2, kHighPass1 = 3 };

  double mLevel = 0.0;  // smoothed mean square (0-3), VU level before display gain (4), held max (5)
  double mCoeff = 0.0;  // one-pole smoothing coefficient of modes 0 to 3
  int mCount = 0;       // frames since the last clear, up to mWindowLength and staying there
  int mWindowLength = 0;  // integration time T in frames; mCount == it: the window is full
  BiquadSection mKFilter[4];  // K-weighting: ch0 shelf, ch0 high-pass, ch1 shelf, ch1 high-pass
  int mMode = kRmsSummed;     // the MeasureMode in use
  double mVuDisplayGain = 7.943282347242814;  // +18 dB
  double mVuState1 = 0.0;  // first VU integrator
  double mVuState2 = 0.0;  // second VU integrator
  double mVuCoeff = 0.0;   // VU integrator coefficient
  double mVuScale = 2.356194490192345;  // 3 pi / 4
  double mVuCalibration = 1.0;

  // The integration time T in seconds that Init uses: 0.4 (ML), 3.0 (SL), 0.3 (VU),
  // 0.01 (Max Peak), else the given RMS window. Pure; [any].
  static double IntegrationTime(double windowSeconds, int mode);

  // [any], mutex held. Sets the meter up for a window (seconds, used by the two RMS modes), a sample rate (Hz,
  // positive) and a MeasureMode, then clears it:
  // mWindowLength = int(T x fs), mCoeff = 10^(-1 / (T x 1.3 x fs)), the four K-weighting
  // sections designed for fs, the VU constants. Checks nothing (callers pass fs > 0 and a
  // window of 10 ms or more). Calls tan, pow and exp; allocates nothing.
  void Init(double windowSeconds, double sampleRate, int mode);

  // [any], mutex held. Forgets the history: mLevel, mCount, the sections' six history values and both VU
  // integrators become 0. Keeps the mode, window length, coefficients and constants.
  // No allocation, no library calls.
  void Clear();

  // [any], mutex held. The meter reads as if every frame so far had been k times its
  // amplitude (k finite and above 0; anything else changes nothing): for a known gain step at
  // the frame it arrives, so the level need not catch up with it. Keeps the count. No
  // allocation, no library calls.
  void Scale(double k);

  // [any], mutex held. True once mWindowLength frames have been fed since the last Clear or Init (what the
  // receiver's automatic matching waits for on the post-FX meter).
  bool WindowFull() const { return mCount >= mWindowLength; }

  // Feeds one frame (channel 0, channel 1) and returns the current level, linear, 1.0 being
  // full scale: sqrt of the smoothed power in modes 0-3, the VU level x mVuDisplayGain in
  // mode 4, the held peak in mode 5. Then counts the
  // frame towards the window. A sample that is not finite counts as 0.0, and so does a
  // frame whose power or mean overflows, so the level always stays finite. A mode outside 0..5 (never passed by the callers) gives 0.0.
  // [audio], mutex held; no allocation, no tables; only sqrt.
  double ProcessSample(double l, double r);

  // ProcessSample for each of n frames (n >= 0, any size); levels[i] receives frame i's
  // result and may be the same memory as ch0 or ch1 (each frame is read before its result
  // is written); levels may be null when only the last level is wanted. Returns the last
  // frame's level, 0.0 when n is 0. [audio], mutex held; no allocation.
  double ProcessBlock(const double* ch0, const double* ch1, double* levels, int n);

  // Meters a and b side by side over n frames (n >= 0): frame i of (a0, a1) goes to a and
  // of (b0, b1) to b, and levelA[i], levelB[i] receive what ProcessSample would return, bit
  // for bit, with the counts, histories and levels left as n calls of it leave them. The
  // two meters' recursions run lane by lane in one loop, each in its own order of
  // operations; a frame that meets a sample, an output or a power that is not finite is
  // metered by ProcessSample itself. Meters in different modes, or in VU or Max Peak, take
  // ProcessSample frame by frame. a and b are distinct, and the level arrays overlap no input.
  // [audio], mutex held; no allocation.
  static void ProcessPair(LoudnessMeter& a, LoudnessMeter& b, const double* a0,
                          const double* a1, const double* b0, const double* b1,
                          double* levelA, double* levelB, int n);
};

inline double LoudnessMeter::ProcessSample(double l, double r) {
  // A sample that is not finite counts as silence, so it never enters the level, the
  // integrators or the filters (a NaN or infinity would stay in them for good).
  if (!std::isfinite(l)) l = 0.0;
  if (!std::isfinite(r)) r = 0.0;
  double result;
  switch (mMode) {
    case kEbuR128ML:
    case kEbuR128SL:
      // K-weighting, channel 0 through sections 0 and 1, channel 1 through 2 and 3. Each
      // section adds its own 1e-25 against subnormals (see BiquadSection::Process).
      l = mKFilter[kHighPass0].Process(mKFilter[kShelf0].Process(l));
      r = mKFilter[kHighPass1].Process(mKFilter[kShelf1].Process(r));
      [[fallthrough]];
    case kRmsSummed:
    case kRmsAveraged: {
      double p = r * r + l * l;
      if (!std::isfinite(p)) p = 0.0;  // a power beyond the double range counts as silence
      if (mMode == kRmsAveraged) p = p * 0.5;
      const bool weighted = mMode == kEbuR128ML || mMode == kEbuR128SL;
      // Unweighted silence has no power at all, and the level would decay into subnormal
      // numbers and stay there; the floor keeps it above them, as each K-weighting
      // section's 1e-25 does in the EBU modes, and a level that near it reads as silence.
      if (!weighted && p < kMeanSquareFloor) p = kMeanSquareFloor;
      mLevel = (mLevel - p) * mCoeff + p;
      result = !weighted && mLevel < kSilentMeanSquare ? 0.0 : std::sqrt(mLevel);
      break;
    }
    case kVU: {
      const double c = mVuCoeff;
      const double s1 = mVuState1;
      const double s2 = mVuState2;
      // 1e-15 keeps the two integrators from decaying into subnormal numbers on silence.
      double x = (std::fabs(r) + std::fabs(l)) * 0.5 + 1e-15;
      if (!std::isfinite(x)) x = 1e-15;  // a sum beyond the double range counts as silence
      const double s1n = (s2 / -2.01 + x - s1) * c + s1;
      const double s2n = (s1n - s2) * c + s2;
      mVuState1 = s1n > 0.0 ? s1n : 0.0;
      mVuState2 = s2n > 0.0 ? s2n : 0.0;
      mLevel = mVuState2 * mVuScale * mVuCalibration;
      result = mLevel * mVuDisplayGain;
      break;
    }
    case kMaxPeak: {
      const double al = std::fabs(l);
      const double ar = std::fabs(r);
      const double m = al > ar ? al : ar;
      if (m > mLevel) mLevel = m;
      result = mLevel;
      break;
    }
    default:
      // Not a MeasureMode: Init was never called or given a bad mode; report silence.
      result = 0.0;
      break;
  }
  if (mCount < mWindowLength) ++mCount;
  return result;
}
