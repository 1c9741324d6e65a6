#pragma once
// DelayLine: a fixed ring buffer that delays the pre-FX signal of
// one channel by the effects chain's latency. The buffer is allocated once, at set-up
// (Create), and never again; everything else is allocation-free.
//
// Threads: Create and Free run on the thread that constructs or destroys the instance
// ([main], they allocate and free); SetLength runs wherever the instance's mutex is held
// ([any]: parameter changes, and the receiver's end of a latency measurement on the audio
// thread); ProcessSample and ProcessBlock run on the [audio] thread. Nothing here locks.
#include <memory>

// Capacity of each delay line, in samples: 4 s at 44.1 kHz; also the top of the Latency
// parameter.
constexpr int kMaxDelaySamples = 176400;

struct DelayLine {
  std::unique_ptr<double[]> mBuffer;  // mCapacity samples, zeroed when created; null before
  int mCapacity = 0;                  // kMaxDelaySamples once created
  int mLength = 0;                    // the delay in samples, 0 to mCapacity
  int mPos = 0;                       // next position to read and write

  // Set-up, as the instance's constructor does before it applies the latency: a new
  // buffer of `capacity` samples, all 0.0; mCapacity = mLength = capacity; mPos = 0. A buffer held
  // before is freed. Returns false, leaving the line without a buffer (capacity, length
  // and position 0), when the allocation fails or capacity is not positive; throws
  // nothing. [main] thread; allocates.
  bool Create(int capacity = kMaxDelaySamples);

  // Frees the buffer; the line is then as before Create (capacity, length, position 0).
  // [main] thread.
  void Free();

  // The length rule used at construction, on a Latency change and at the end of a latency
  // measurement: when mLength differs from `latency`, mLength = the smaller of mCapacity
  // and `latency` (a negative latency counts as 0).
  // mPos does not change (see ProcessSample for a position left beyond a shorter length).
  // Returns the new mLength. [any] thread under the instance's mutex; no allocation.
  int SetLength(int latency);

  // Zeroes the buffer and sets mPos to 0; keeps the capacity and the length. The engine
  // never calls it (the engine keeps the content across latency changes); it is here for
  // tests and for an owner that wants silence. [any] thread; no allocation; O(capacity).
  void Clear();

  // One sample through the line (the receiver's latency delay): out = mBuffer[mPos], then
  // mBuffer[mPos] = in, then mPos advances by 1 and goes back to 0 when it reaches mLength;
  // returns out. So a line of length L returns its input L samples late (0.0 for the first
  // L samples after Create). With mLength 0, or before Create, the line is a wire: it
  // returns `in` and changes nothing (the receiver skips such a line anyway).
  // "Reaches" is taken as "is at or past": after a shorter length was set, mPos may stand
  // at or beyond the new mLength; the next sample is then read and written at that
  // position (still inside the buffer) and mPos goes back to 0, so it never runs past
  // the buffer. [audio] thread; no allocation.
  double ProcessSample(double in) {
    if (mLength <= 0 || !mBuffer) return in;
    double* slot = &mBuffer[mPos];
    const double out = *slot;
    *slot = in;
    if (++mPos >= mLength) mPos = 0;
    return out;
  }

  // ProcessSample on each of n samples (n >= 0, any size); out may be the same memory as
  // in (each sample is read before it is written), but must not overlap it otherwise.
  // [audio] thread; no allocation.
  void ProcessBlock(const double* in, double* out, int n);
};
