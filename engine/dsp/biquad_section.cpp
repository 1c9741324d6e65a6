#include "engine/dsp/biquad_section.h"

#include <cmath>

BiquadCoefficients DesignBiquad(const BiquadDesignValues& d, double sampleRate) {
  BiquadCoefficients c;
  // K from the held value of pi x f0 (not from pi times mFrequency): the 48 kHz table
  // values are reproduced from exactly this constant.
  c.mK = std::tan(d.mPiF0 / sampleRate);
  c.mKSquared = c.mK * c.mK;
  const double kOverQ = c.mK / d.mQ;
  c.mA0 = c.mKSquared + kOverQ + 1.0;
  c.mA1 = 2.0 * (c.mKSquared - 1.0) / c.mA0;
  c.mA2 = (c.mKSquared - kOverQ + 1.0) / c.mA0;
  c.mB0 = (d.mLowGain * c.mKSquared + d.mBandGain * kOverQ + d.mHighGain) / c.mA0;
  c.mB1 = 2.0 * (d.mLowGain * c.mKSquared - d.mHighGain) / c.mA0;
  c.mB2 = (d.mLowGain * c.mKSquared - d.mBandGain * kOverQ + d.mHighGain) / c.mA0;
  return c;
}

void BiquadSection::Design(const BiquadDesignValues& d, double sampleRate) {
  mSampleRate = sampleRate;
  mFrequency = d.mFrequency;
  mBandGain = d.mBandGain;
  mLowGain = d.mLowGain;
  mHighGain = d.mHighGain;
  mQ = d.mQ;
  const BiquadCoefficients c = DesignBiquad(d, sampleRate);
  mK = c.mK;
  mKSquared = c.mKSquared;
  mA0 = c.mA0;
  mA0Norm = 1.0;
  mA1 = c.mA1;
  mA2 = c.mA2;
  mB0 = c.mB0;
  mB1 = c.mB1;
  mB2 = c.mB2;
}
