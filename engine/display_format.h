#pragma once
// The level displays' rounding and texts. [any], no allocation.
#include <cstddef>

// dB rounded to 0.1 and held within -144..144; -144 at or below the linear floor.
double RoundDb(double x);
// As RoundDb without holding the result within -144..144 (the two pre-FX level displays).
double RoundLevelDb(double x);
// The text of a rounded value v (negated when negate is set): "-inf" when allowInf and v is
// at or below -144, "0.0" when v is exactly 0, else "%.1lf".
void FormatDisplayDb(double v, bool allowInf, bool negate, char* out, size_t size);
