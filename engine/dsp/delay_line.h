#pragma once
// DelayLine: a fixed ring buffer that delays the pre-FX signal of one channel by the effects
// chain's latency. The buffer is allocated once, at set-up, and never again. Nothing here
// locks; "mutex held" is the owning instance's.
#include <memory>

// Capacity of each delay line, in samples: 4 s at 44.1 kHz; also the top of the Latency
// parameter.
constexpr int kMaxDelaySamples = 176400;

struct DelayLine {
  std::unique_ptr<double[]> mBuffer;  // mCapacity samples, zeroed when created; null before
  int mCapacity = 0;                  // kMaxDelaySamples once created
  int mLength = 0;                    // the delay in samples, 0 to mCapacity
  int mPos = 0;                       // next position to read and write

  // [main] A new zeroed buffer of capacity samples, as long as it is. False, leaving the
  // line empty, when capacity is not positive or the allocation fails; throws nothing.
  bool Create(int capacity = kMaxDelaySamples);

  // [main] Frees the buffer; the line is then as before Create.
  void Free();

  // [any], mutex held. The delay becomes latency (below 0 counts as 0), at most mCapacity;
  // returns it. The content and mPos stay.
  int SetLength(int latency);

  // [any] Zeroes the buffer and rewinds; keeps capacity and length. For tests and owners
  // that want silence: the engine keeps the content across latency changes.
  void Clear();

  // [audio] One sample through the line: returns the one written mLength samples ago (0.0
  // until then); with no length or no buffer, a wire. mPos may lie past a length just
  // shortened: that slot serves once more and mPos wraps, so it never leaves the buffer.
  double ProcessSample(double in) {
    if (mLength <= 0 || !mBuffer) return in;
    double* slot = &mBuffer[mPos];
    const double out = *slot;
    *slot = in;
    if (++mPos >= mLength) mPos = 0;
    return out;
  }

  // [audio] What ProcessSample(in) would return, without moving the line.
  double Peek(double in) const { return mLength <= 0 || !mBuffer ? in : mBuffer[mPos]; }

  // [audio] ProcessSample on each of n samples; out may be in itself, but no other overlap.
  void ProcessBlock(const double* in, double* out, int n);
};
