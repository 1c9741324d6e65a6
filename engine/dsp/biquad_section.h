#pragma once
// One second-order IIR section with its design values, and the pure
// coefficient design of the two K-weighting sections of ITU-R BS.1770.
//
// The design is the bilinear transform, pre-warped at f0, of the analogue prototype
//   H(s) = (VL s^2 + VB s/Q + VH) / (s^2 + s/Q + 1),   s normalised to 2 pi f0,
// with K = tan(pi f0 / fs). At 48 kHz it reproduces the coefficients BS.1770 tabulates.
#include <cmath>

// The design values of one kind of section.
struct BiquadDesignValues {
  double mFrequency;  // f0, Hz
  double mPiF0;       // pi x f0 as held: K is the tangent of this over fs
  double mQ;          // Q
  double mHighGain;   // VH, gain at high frequencies
  double mBandGain;   // VB, gain of the s/Q term
  double mLowGain;    // VL, gain at low frequencies
};

// The BS.1770 shelving pre-filter ("stage 1", +4 dB above about 2 kHz).
constexpr BiquadDesignValues kKShelfDesign = {
    1681.974450955532, 5284.078578647624, 0.70717523695542,
    1.58486470113086,  1.25872093023256,  1.0};
// The BS.1770 RLB high-pass ("stage 2"). With VL = VB = 0 its numerator is
// VH / a0 x (1, -2, 1); VH equals a0 at 48 kHz, so the numerator is 1, -2, 1 there.
constexpr BiquadDesignValues kKHighPassDesign = {
    38.13547087611304, 119.80611514558424, 0.50032703732504,
    1.00499489871469,  0.0,                0.0};

// What the design computes for one sample rate: the intermediate values the section keeps
// and the normalised coefficients (a0 normalised to 1).
struct BiquadCoefficients {
  double mK;         // tan(pi f0 / fs)
  double mKSquared;  // K^2
  double mA0;        // K^2 + K/Q + 1, before normalisation
  double mA1, mA2;   // normalised denominator
  double mB0, mB1, mB2;  // normalised numerator
};

// [any] Pure coefficient design: deterministic, no state, no allocation. Calls tan, so it is meant for set-up, not for the audio loop.
// Result: K = tan(piF0 / fs), a0 = K^2 + K/Q + 1,
//   a1 = 2 (K^2 - 1) / a0,            a2 = (K^2 - K/Q + 1) / a0,
//   b0 = (VL K^2 + VB K/Q + VH) / a0, b1 = 2 (VL K^2 - VH) / a0,
//   b2 = (VL K^2 - VB K/Q + VH) / a0.
BiquadCoefficients DesignBiquad(const BiquadDesignValues& design, double sampleRate);

// One section in direct form I. Plain data: copyable, no
// allocation ever.
struct BiquadSection {
  double mX1 = 0.0, mX2 = 0.0, mX0 = 0.0;  // previous input, the one before, current input
  double mY1 = 0.0, mY2 = 0.0, mY0 = 0.0;  // previous output, the one before, current output
  double mSampleRate = 0.0;  // rate the coefficients were designed for, Hz
  double mFrequency = 0.0;   // f0, Hz
  double mBandGain = 0.0;    // VB
  double mLowGain = 0.0;     // VL
  double mHighGain = 0.0;    // VH
  double mQ = 0.0;           // Q
  double mK = 0.0, mKSquared = 0.0, mA0 = 0.0;  // K, K^2 and a0 of the design
  double mA0Norm = 1.0;  // leading denominator after normalisation; each output is divided by it
  double mA1 = 0.0, mA2 = 0.0, mB0 = 0.0, mB1 = 0.0, mB2 = 0.0;  // normalised coefficients

  // Stores fs and the design values and the coefficients DesignBiquad gives for them;
  // mA0Norm = 1.0. Leaves the history alone (the meter clears it right after).
  // [any], mutex held; no allocation; calls tan.
  void Design(const BiquadDesignValues& design, double sampleRate);

  // [any], mutex held. Zeroes the six history values; keeps the design.
  void ClearHistory() { mX1 = mX2 = mX0 = mY1 = mY2 = mY0 = 0.0; }

  // Filters one sample and returns the output (direct form I with denormal offsets). A
  // sample that is not finite is filtered as 0.0; an output that overflows clears the
  // history and gives 0.0. [audio]; no allocation, no library calls.
  double Process(double in) {
    // A sample that is not finite counts as silence: it would stay in the recursion for good.
    if (!std::isfinite(in)) in = 0.0;
    // 1e-25 is added to the input and to the output of every section so that the
    // recursion never decays into subnormal numbers on silence (subnormal arithmetic is
    // very slow on most CPUs); it is far below anything audible (about -500 dB).
    const double x = in + 1e-25;
    mX0 = x;
    // Summed in exactly this order: the stored test values depend on it.
    double acc = mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
    // The sum is divided by mA0Norm, which Design always sets to 1.0. Dividing by 1.0 is
    // exact in IEEE arithmetic, so skipping it then gives the same bits while keeping a
    // 13-20 cycle division off the recursion's critical path (about 12 -> 9 ns a frame in
    // the K-weighted modes); any other value is still divided by.
    if (mA0Norm != 1.0) acc = acc / mA0Norm;
    const double y = acc + 1e-25;
    if (!std::isfinite(y)) {
      // An output beyond the double range (from a finite but huge input): start afresh
      // rather than keep it in the history.
      ClearHistory();
      return 0.0;
    }
    mY0 = y;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }
};
