/*
 * Converts linear levels to dB rounded to tenths and prints them; kMinDb marks silence throughout.
 */
#include "engine/display_format.h"

#include <cmath>
#include <cstdio>

#include "engine/dsp/levels.h"

namespace {
double DbOf(double x) { return std::log(std::fabs(x)) * 8.685889638065037; }
}  // namespace

double RoundDb(double x) {
  // Written negated so that NaN also gives the floor.
  if (!(std::fabs(x) > kMinLinear)) return kMinDb;
  const double d = DbOf(x);
  if (d < kMinDb) return kMinDb;
  if (d > kMaxDb) return kMaxDb;
  // 0.5 is -6.0206 dB: floor(-59.706) is -60, giving -6.0.
  return std::floor(d * 10.0 + 0.5) / 10.0;
}

double RoundLevelDb(double x) {
  if (!(std::fabs(x) > kMinLinear)) return kMinDb;
  return std::floor(DbOf(x) * 10.0 + 0.5) / 10.0;
}

void FormatDisplayDb(double v, bool allowInf, bool negate, char* out, size_t size) {
  if (!out || size == 0) return;
  if (allowInf && v <= kMinDb) {
    std::snprintf(out, size, "%s", "-inf");
  } else if (v == 0.0) {
    // Catches negative zero too, so "-0.0" is never printed.
    std::snprintf(out, size, "%s", "0.0");
  } else {
    std::snprintf(out, size, "%.1lf", negate ? -v : v);
  }
}
