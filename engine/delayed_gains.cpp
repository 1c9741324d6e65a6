#include "engine/delayed_gains.h"

#include <algorithm>
#include <new>

bool DelayedGains::Create(int capacity) {
  Free();
  if (capacity <= 0) return false;
  // Value-initialised, so every page is touched here and not in the block path.
  Run* runs = new (std::nothrow) Run[kMaxRuns]();
  if (!runs) return false;
  mRuns.reset(runs);
  mRuns[0] = Run{0, FrameGains{0.0, 0.0, 0.0, 0.0}};
  mCount = 1;
  mCursor = 0;
  mCapacity = capacity;
  mLength = capacity;
  mPos = 0;
  return true;
}

void DelayedGains::Free() {
  mRuns.reset();
  mCount = mCursor = mCapacity = mLength = mPos = 0;
}

int DelayedGains::SetLength(int latency) {
  if (latency < 0) latency = 0;
  if (mLength != latency) mLength = std::min(mCapacity, latency);
  return mLength;
}

FrameGains DelayedGains::Process(const FrameGains& in) {
  if (mLength <= 0 || !mRuns) return in;
  const FrameGains out = mRuns[mCursor].gains;
  Write(in);
  // As the sample lines: a position past a length just shortened serves once, then wraps.
  if (++mPos >= mLength) {
    mPos = 0;
    mCursor = 0;
  } else if (mCursor + 1 < mCount && mRuns[mCursor + 1].start <= mPos) {
    ++mCursor;
  }
  return out;
}

const FrameGains& DelayedGains::At(int slot) const {
  const Run* after = std::upper_bound(&mRuns[0], &mRuns[mCount], slot,
                                      [](int s, const Run& run) { return s < run.start; });
  return (after - 1)->gains;
}

void DelayedGains::Insert(int at, const Run& run) {
  std::copy_backward(&mRuns[at], &mRuns[mCount], &mRuns[mCount + 1]);
  mRuns[at] = run;
  ++mCount;
}

void DelayedGains::Erase(int at) {
  std::copy(&mRuns[at + 1], &mRuns[mCount], &mRuns[at]);
  --mCount;
}

void DelayedGains::Write(const FrameGains& in) {
  const int c = mCursor;
  const int p = mPos;
  const Run run = mRuns[c];
  if (run.gains == in) return;
  const int end = EndOf(c);
  const bool last = end == p + 1;  // p is the run's last slot
  const bool nextEqual = last && c + 1 < mCount && mRuns[c + 1].gains == in;
  if (run.start == p) {
    if (c > 0 && mRuns[c - 1].gains == in) {
      // The run before grows by this slot.
      mCursor = c - 1;
      if (!last) {
        mRuns[c].start = p + 1;
        return;
      }
      Erase(c);
      if (nextEqual) Erase(c);
      return;
    }
    if (last) {
      mRuns[c].gains = in;
      if (nextEqual) Erase(c + 1);
      return;
    }
    // Full: the slot keeps its gains; the owner's hold keeps this from happening.
    if (mCount >= kMaxRuns) return;
    mRuns[c].start = p + 1;
    Insert(c, Run{p, in});
    return;
  }
  if (nextEqual) {
    // The run after grows back by this slot.
    mRuns[c + 1].start = p;
    mCursor = c + 1;
    return;
  }
  if (mCount + (last ? 1 : 2) > kMaxRuns) return;
  if (!last) Insert(c + 1, Run{p + 1, run.gains});
  Insert(c + 1, Run{p, in});
  mCursor = c + 1;
}
