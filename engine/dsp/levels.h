#pragma once
// Level conversions shared by the engine and its displays: dB in parameters and displays,
// linear gains in processing.
#include <cmath>

constexpr double kMinDb = -144.0;
constexpr double kMaxDb = 144.0;
// The -144 dB floor as a linear gain.
constexpr double kMinLinear = 6.309e-08;
// A meter level below this counts as silence.
constexpr double kSilenceLevel = 1e-05;

// exp(dB * ln10 / 20) above kMinDb, else 0 (also for NaN).
inline double DbToLinear(double db) {
  return db > kMinDb ? std::exp(db * 0.11512925464970228) : 0.0;
}

// ln|x| * 20 / ln10 when |x| is above kMinLinear, else kMinDb (also for NaN).
inline double LinearToDb(double x) {
  const double a = std::fabs(x);
  return a > kMinLinear ? std::log(a) * 8.685889638065037 : kMinDb;
}
