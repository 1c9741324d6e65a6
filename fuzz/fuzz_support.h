#pragma once
// What the plug-in's fuzz targets share: one instance for the whole run, made in a data folder
// of the run's own that goes when the process ends, and the check that every parameter holds a
// number within its range.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/mevox.h"

// The instance, set up for stereo blocks of 64 frames at 48 kHz.
Mevox& FuzzInstance();

// Aborts, naming the parameter, when one holds NaN, an infinity or a value outside its range.
inline void CheckParameters(const Mevox& plug) {
  for (int i = 0; i < plug.NumParams(); ++i) {
    const IParam* p = plug.ParamAt(i);
    const double v = p->Value();
    if (!std::isfinite(v) || v < p->mMinimum || v > p->mMaximum) {
      std::fprintf(stderr, "parameter %d (%s) holds %g, outside %g..%g\n", i, p->Name(), v,
                   p->mMinimum, p->mMaximum);
      std::abort();
    }
  }
}

// Renders one block of a sine and aborts when an output sample is not a number.
void CheckBlock(Mevox& plug);
