/*
 * Manages the ring's storage and wrap point; samples move only through ProcessSample.
 */
#include "engine/dsp/delay_line.h"

#include <algorithm>
#include <new>

bool DelayLine::Create(int capacity) {
  // Freed first, so a failed Create leaves an empty line that passes samples through.
  Free();
  if (capacity <= 0) return false;
  // Value-initialised: every sample 0.0. nothrow: a failure is a return value.
  double* buffer = new (std::nothrow) double[capacity]();
  if (!buffer) return false;
  mBuffer.reset(buffer);
  mCapacity = capacity;
  mLength = capacity;
  mPos = 0;
  return true;
}

void DelayLine::Free() {
  mBuffer.reset();
  mCapacity = 0;
  mLength = 0;
  mPos = 0;
}

int DelayLine::SetLength(int latency) {
  if (latency < 0) latency = 0;
  if (mLength != latency) mLength = std::min(mCapacity, latency);
  return mLength;
}

void DelayLine::Clear() {
  // Clears the whole capacity, not just mLength: a later, longer setting would replay old samples
  // beyond it.
  if (mBuffer) std::fill(mBuffer.get(), mBuffer.get() + mCapacity, 0.0);
  mPos = 0;
}

void DelayLine::ProcessBlock(const double* in, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = ProcessSample(in[i]);
}
