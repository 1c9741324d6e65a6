#include "engine/dsp/loudness_meter.h"

#include <cmath>

double LoudnessMeter::IntegrationTime(double windowSeconds, int mode) {
  switch (mode) {
    case kEbuR128ML: return 0.4;
    case kEbuR128SL: return 3.0;
    case kVU: return 0.3;
    case kMaxPeak: return 0.01;
    default: return windowSeconds;
  }
}

void LoudnessMeter::Init(double windowSeconds, double sampleRate, int mode) {
  const double t = IntegrationTime(windowSeconds, mode);
  mMode = mode;
  // int(T x fs), truncated toward zero.
  mWindowLength = static_cast<int>(t * sampleRate);
  mCoeff = std::pow(10.0, -1.0 / (t * 1.3 * sampleRate));
  mKFilter[kShelf0].Design(kKShelfDesign, sampleRate);
  mKFilter[kHighPass0].Design(kKHighPassDesign, sampleRate);
  mKFilter[kShelf1].Design(kKShelfDesign, sampleRate);
  mKFilter[kHighPass1].Design(kKHighPassDesign, sampleRate);
  mVuDisplayGain = 7.943282347242814;
  // 23.271056693257727 is 2 pi / 0.27.
  mVuCoeff = (1.0 - std::exp(-23.271056693257727 / sampleRate)) * 0.5;
  mVuScale = 2.356194490192345;
  mVuCalibration = 1.0;
  Clear();
}

void LoudnessMeter::Clear() {
  mLevel = 0.0;
  mCount = 0;
  for (BiquadSection& s : mKFilter) s.ClearHistory();
  mVuState1 = 0.0;
  mVuState2 = 0.0;
}

double LoudnessMeter::ProcessBlock(const double* ch0, const double* ch1, double* levels,
                                   int n) {
  double last = 0.0;
  for (int i = 0; i < n; ++i) {
    // Read both inputs of frame i before writing its result: levels may alias ch0 or ch1.
    const double l = ch0[i];
    const double r = ch1[i];
    last = ProcessSample(l, r);
    if (levels) levels[i] = last;
  }
  return last;
}
