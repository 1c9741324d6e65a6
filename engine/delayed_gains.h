#pragma once
// DelayedGains: the FrameGains of each frame in the latency delay, kept beside the pre-FX
// delay lines and moving with them slot for slot, but held as runs of equal gains rather
// than one entry per slot. Gains change at most once a block, so a few runs stand for the
// 176400 slots; the runs are allocated at set-up and never again.
//
// The runs cover the slots [0, capacity) in order, each from its start to the next one's,
// so what a slot holds does not depend on the length: a change of the length keeps every
// slot's gains, as the sample lines keep their samples, and only moves the wrap.
#include <memory>

#include "engine/dsp/delay_line.h"
#include "engine/frame_gains.h"

class DelayedGains {
 public:
  // Runs held: one change a block at 64-frame blocks over the longest delay takes 2757,
  // and the owner stops changing the gains it hands on before the runs run out (FreeRuns).
  static constexpr int kMaxRuns = 4096;
  // A write adds at most two runs, a block of one set of gains at most four (where it starts
  // and where it wraps); a hand-on that keeps the gains of the block before needs no more.
  static constexpr int kRunsPerBlock = 4;

  // [main] The runs, every slot holding the zero gains (none written). False, leaving the
  // line empty, when capacity is not positive or the allocation fails; throws nothing.
  bool Create(int capacity = kMaxDelaySamples);
  void Free();

  // [any], mutex held. As DelayLine::SetLength: the slots and the position stay.
  int SetLength(int latency);
  int Length() const { return mLength; }

  // [audio] What Process would return, without moving: the gains written mLength frames
  // ago, every field 0.0 where none was; with no length or no runs, in itself.
  const FrameGains& Peek(const FrameGains& in) const {
    return mLength <= 0 || !mRuns ? in : mRuns[mCursor].gains;
  }

  // [audio] One frame through the line, as DelayLine::ProcessSample does for a sample.
  FrameGains Process(const FrameGains& in);

  // Runs not in use; the owner keeps its gains while fewer than two blocks' worth are free.
  int FreeRuns() const { return kMaxRuns - mCount; }

  // What slot holds (tests, and owners that look back).
  const FrameGains& At(int slot) const;

 private:
  struct Run {
    int start;
    FrameGains gains;
  };
  // The slot where run i ends.
  int EndOf(int i) const { return i + 1 < mCount ? mRuns[i + 1].start : mCapacity; }
  // Slot mPos, in run mCursor, takes in; mCursor is then its run again.
  void Write(const FrameGains& in);
  void Insert(int at, const Run& run);
  void Erase(int at);

  std::unique_ptr<Run[]> mRuns;  // kMaxRuns, mCount in use
  int mCount = 0;
  int mCursor = 0;  // the run holding mPos
  int mCapacity = 0;
  int mLength = 0;
  int mPos = 0;
};
