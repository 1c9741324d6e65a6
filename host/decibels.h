#pragma once
// The host's own dB conversion for its gains and signals. It is kept apart from the plug-in's,
// so a fault in the plug-in's conversion shows in the host's checks instead of cancelling out.
#include <cmath>

#include "host/limits.h"

// ln(10) / 20, correctly rounded: e^(dB * this) is 10^(dB / 20).
constexpr double kNepersPerDb = 0.11512925464970228;

// The linear gain of db; at or below -kMaxGainDb (and for NaN) silence, 0.
inline double DbToGain(double db) { return db > -kMaxGainDb ? std::exp(db * kNepersPerDb) : 0.0; }
