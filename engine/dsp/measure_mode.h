#pragma once
// The measure modes of the loudness meter: the values of the Measure Mode parameter
// (kRMS_Mode).
#include <cstdint>

enum MeasureMode : int32_t {
  kRmsSummed = 0,    // sqrt of the smoothed L^2 + R^2 over the RMS window
  kRmsAveraged = 1,  // sqrt of the smoothed (L^2 + R^2) / 2 over the RMS window
  kEbuR128ML = 2,    // as kRmsSummed on K-weighted samples, T = 0.4 s
  kEbuR128SL = 3,    // as kRmsSummed on K-weighted samples, T = 3.0 s
  kVU = 4,           // two-stage VU ballistics, +18 dB display gain, T = 0.3 s
  kMaxPeak = 5,      // largest absolute sample since the last clear, T = 0.01 s
};

constexpr int kNumMeasureModes = 6;

// The display text of a mode as the parameter's value texts give it; "" outside 0..5.
// [any], no allocation.
constexpr const char* MeasureModeText(int mode) {
  switch (mode) {
    case kRmsSummed: return "RMS Summed";
    case kRmsAveraged: return "RMS Averaged";
    case kEbuR128ML: return "EBU R128 ML";
    case kEbuR128SL: return "EBU R128 SL";
    case kVU: return "VU";
    case kMaxPeak: return "Max Peak";
    default: return "";
  }
}

// True for the two K-weighted modes, whose levels read kEbuDisplayOffsetDb lower on the
// displays and whose reference level is raised by it in the receiver.
constexpr bool IsEbuMode(int mode) { return mode == kEbuR128ML || mode == kEbuR128SL; }

// The K-weighted level less this is close to the loudness in LUFS (BS.1770 subtracts 0.691).
constexpr double kEbuDisplayOffsetDb = 0.7;
