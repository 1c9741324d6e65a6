#pragma once
// LatencyDetector: measures the latency of the effects chain between a sender
// and its receiver by timing an impulse. Plain data, no allocation, no dependency on the
// kit, the link table or the plug-in: the requested link state is returned as an int whose
// values are those of LinkState (link_channel_table.h; the tests check that they agree).
//
// Each operation names its thread; "mutex held" is the owning instance's. Nothing here locks
// or allocates.

#include <cstdint>

#include "engine/dsp/delay_line.h"

struct LatencyDetector {
  // The LinkState values the detector requests (kLinkNormal, kLinkSilence, kLinkImpulse).
  enum : int { kRequestNormal = 0, kRequestSilence = 1, kRequestImpulse = 2 };

  // Where a measurement stands. A try runs from the hand-on of its impulse until it gives a
  // detection or runs out; before each try its impulse waits for the receiver's next
  // hand-on ("awaiting"), and before the first, below kEarlyFrames, for the lead-in.
  enum class Phase : int {
    kIdle,               // no measurement runs
    kAwaitTry,           // a try's impulse is asked for (or the lead-in still runs)
    kAwaitSpoiltTry,     // the same, but something sounded meanwhile: that try is spoilt
    kAwaitConfirmation,  // a detection's confirming impulse is asked for
    kTry,                // listening for a detection
    kConfirmation,       // listening for the candidate again, at its count and level
    kSpoiltTry,          // a try that can give no result runs out its window
  };

  // Frames a try listens past the earliest arrival of its impulse: the longest latency
  // the delay lines hold and a margin.
  static constexpr int kWindowFrames = 177400;
  // The longest latency a measurement gives; one longer is nothing found.
  static constexpr int kMaxLatency = kMaxDelaySamples;
  // Impulses a measurement hands on at most, confirmations included.
  static constexpr int kMaxTriesDefault = 5;
  // Confirmations a detection needs, each from an impulse of its own.
  static constexpr int kConfirmations = 2;
  // A confirming impulse waits until the chain has carried nothing as loud as the detection
  // (less the level agreement) for a drawn time after it, beyond the detected impulse's own
  // response: kTailFrames, in which that response may sound again (a chorus, a short
  // reflection), then kWaitBlocks blocks and a number drawn per confirmation from
  // kWaitDraws more. A programme that sounds again as loud in the wait is not the impulse:
  // the try is spoilt. So a rhythm whose loud beats come at most kWaitBlocks blocks apart
  // always spoils its try, one that is silent at the confirming count never confirms, and
  // one that sounds there after silence only does so for both confirmations when its next two
  // gaps are the two drawn spacings, which no two earlier impulses of ours had.
  static constexpr int kTailFrames = 2048;
  static constexpr int kWaitBlocks = 6;
  static constexpr int kWaitDraws = 8;
  // The bound of a measurement, in frames of the receiver's linked, active blocks of n
  // frames: kBoundFrames + kBoundBlocks x n, plus kEarlyFrames - n below kEarlyFrames, plus
  // the wait for an earlier measurement's impulse that Start was given. At most five
  // impulses, of which at most three confirmations (a try, a confirmation spoilt, a try and
  // its two confirmations); each listens up to n + kWindowFrames frames. A plain try's
  // hand-on comes within n - 1 frames; a confirmation's within kTailFrames + n frames of the
  // detection and kWaitBlocks + kWaitDraws - 1 blocks after that, plus a block for each
  // spacing of two earlier impulses it must not repeat (none, three and six for the second,
  // fourth and fifth impulse).
  static constexpr int kBoundFrames = kMaxTriesDefault * kWindowFrames + 3 * kTailFrames;
  static constexpr int kBoundBlocks =
      kMaxTriesDefault + 2 + 3 * (1 + kWaitBlocks + kWaitDraws - 1) + (0 + 3 + 6);
  static constexpr long MaxFrames(int n) {
    return kBoundFrames + long{kBoundBlocks} * n + (n < kEarlyFrames ? kEarlyFrames - n : 0);
  }
  // Frames the detector hears before the first impulse can arrive, at the least: with
  // smaller blocks the first impulse is asked for only after a lead-in of silence, so that
  // programme still in the chain shows before the impulse, whatever the block size.
  static constexpr int kEarlyFrames = 512;
  // A confirming frame is as loud as the detection it confirms, within this factor (1 dB)
  // either way: through the same chain the same impulse comes out the same.
  static constexpr double kLevelAgreement = 1.1220184543019633;

  Phase mPhase = Phase::kIdle;
  int mWindow = kWindowFrames;       // frames past mStartOffset after which a try ends
  int mMaxTries = kMaxTriesDefault;  // impulses a measurement hands on at most (<= the default)
  int mTries = 0;                    // impulses handed on in this measurement so far
  double mThresholdDb = 0.0;  // detection threshold, dB; 0.0 at the start of a measurement
  int mCount = 0;             // frames counted since the receiver handed on the last impulse
  int mResult = 0;            // the measured latency in samples (0 when none was found)
  int mDone = 0;              // set by the receiver when the measurement has just ended
  double mPeak = 0.0;         // largest mean of the two channels' magnitudes this try
  int mStartOffset = 0;       // frames of the block the current try's impulse was handed on
                              // in (the block size at the last reset until the first one)
  int mFound = 0;             // the last measurement confirmed its result: mResult is a latency
  int mLeadIn = 0;            // frames still to hear before the first impulse is asked for
  int mBlockFrames = 0;       // the block size at the last reset: sets the lead-in
  int mCandidate = 0;         // the detected latency a confirmation listens for
  double mCandidateLevel = 0.0;  // the detection's mean magnitude
  int mConfirmed = 0;         // confirmations of mCandidate heard so far
  int mHeardAt = 0;           // mCount at the frame the candidate last sounded
  int mWaitBlocks = 0;        // blocks the next confirming impulse still waits past the tail
  int mClock = 0;             // frames heard since Start
  // When each impulse handed on in this measurement left the sender, on mClock's scale.
  int mEmitted[kMaxTriesDefault] = {};
  // The instance's own state the waits are drawn from, kept across measurements and resets:
  // the generator, and the frames of the linked, active blocks handed on so far, which Start
  // mixes in. A run of the same blocks draws the same waits.
  uint64_t mRandom = 0x9e3779b97f4a7c15u;
  uint64_t mLinkedFrames = 0;

  // A measurement runs.
  bool Active() const { return mPhase != Phase::kIdle; }
  // The impulse asked for goes out at the receiver's next hand-on (spacing allowing).
  bool ImpulseAsked() const { return Awaiting() && mLeadIn == 0; }
  // What the receiver would hand on at its next block, spacing aside.
  int Request() const {
    return ImpulseAsked() ? kRequestImpulse : Active() ? kRequestSilence : kRequestNormal;
  }

  // Back to idle for a new stream; the block size is the delay the impulse has before the
  // receiver can first hear it. A reset during a measurement ends it without a result and
  // without the receiver's end steps. [any], mutex held.
  void Reset(int blockSize);

  // Begins a measurement with the first impulse requested, or with a lead-in of silence
  // first: when the block size is below kEarlyFrames, and for `earlierImpulseFrames`, the
  // frames an impulse of an earlier measurement may still take to come (only what sounds in
  // the last kEarlyFrames - block size frames of the lead-in spoils the first try: such an
  // impulse comes before). Keeps what Reset configured; mixes the frames handed on so far
  // into the generator the waits are drawn from. [any], mutex held.
  void Start(int earlierImpulseFrames = 0);

  // Feeds one post-FX frame [audio]; nothing while idle.
  //
  // A try runs from the hand-on of its impulse. Its first frame above the threshold at
  // mCount - mStartOffset = c >= 0 is a detection, unless the try was spoilt: something
  // above the threshold before the impulse can have arrived (in the lead-in, before the
  // hand-on or before mStartOffset) is programme still in the chain, or an earlier impulse
  // of ours, and whatever else the try hears may be more of it. A detection is only a
  // candidate: a second impulse is asked for, to go out after the wait kWaitBlocks
  // describes, and its try confirms c when nothing rises above the threshold before c and
  // the frame at c does, as loud as the detection; then a third one, after a wait of its own,
  // confirms it again. Only then does the measurement end with c (mFound set unless c is
  // above kMaxLatency). Something as loud as the candidate in a wait past the tail spoils the
  // try the candidate came from (or was last confirmed in), which then runs out. A try that
  // is spoilt or does not confirm, or hears nothing, runs until mWindow frames past
  // mStartOffset, so
  // that no impulse of ours is still on its way through a chain the delay lines can hold,
  // and the next try's impulse is asked for; after a try that heard nothing, the next
  // listens 0.001 dB under its loudest frame. A measurement that cannot hand on a try and
  // its confirmations within mMaxTries impulses ends with mFound 0.
  void ProcessSample(double l, double r);

  // ProcessSample on frames 0, 1, ... of ch0 and ch1 while the detector is active, at most
  // n frames (n >= 0, any size). Returns the number of frames consumed: it stops right
  // after the frame that ended the measurement, so that the caller can carry out its end
  // steps on that frame, or returns n when the measurement is still running
  // (0 when it was not active). Reads only; the inputs may be any memory. [audio]
  int ProcessBlock(const double* ch0, const double* ch1, int n);

  // The receiver's hand-on at the start of a linked, active block of `frames` frames
  // [audio]: returns the state to write into the record. An impulse asked for is handed on
  // (a try begins: mCount 0, mStartOffset the block's frames), except that a confirmation
  // waits out the tail and its drawn blocks, then a block more while its impulse would leave
  // the sender as long after the last one as one earlier impulse of ours after another (an
  // echo of that spacing through a chain longer than a try would land on the candidate's
  // count, and a rhythm that followed the first spacing would follow it again). Otherwise
  // kLinkSilence while active, else kLinkNormal. Counts the frames of every call.
  int TakeRequest(int frames);

  // Stops a measurement without applying anything: idle, not done (the measurement
  // action's cancel, and the first of the receiver's end steps). Keeps mResult and mFound.
  // [any], mutex held.
  void Cancel() {
    mPhase = Phase::kIdle;
    mDone = 0;
  }

 private:
  // The lead-in below kEarlyFrames, in whose frames what sounds spoils the first try.
  int EarlyLeadIn() const { return mBlockFrames < kEarlyFrames ? kEarlyFrames - mBlockFrames : 0; }
  bool Awaiting() const {
    return mPhase == Phase::kAwaitTry || mPhase == Phase::kAwaitSpoiltTry ||
           mPhase == Phase::kAwaitConfirmation;
  }
  // Whether an impulse leaving the sender at `emitted` would follow the last one as one
  // earlier impulse of this measurement followed another.
  bool SpacingTaken(int emitted) const;
  // The current try ends without a result: the next try's impulse is asked for, or the
  // measurement ends when no try and confirmation fit in mMaxTries any more.
  void EndTry();
  // Before a hand-on: what sounds belongs to no try, but is in the chain before the next.
  void HearBeforeHandOn(bool above);
  // The candidate has just sounded (detected or confirmed): its next confirmation is asked
  // for, with a wait drawn for it.
  void AwaitConfirmation();
  // 0 to kWaitDraws - 1, from the generator.
  int DrawWait();
  // mThresholdDb, and the magnitude a frame must exceed, computed once rather than per frame.
  void SetThreshold(double db);
  double mThreshold = 1.0;
};
