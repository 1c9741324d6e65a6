#pragma once
// LatencyDetector: measures the latency of the effects chain between a sender
// and its receiver by timing an impulse. Plain data, no allocation, no dependency on the
// kit, the link table or the plug-in: the requested link state is held as an int whose
// values are those of LinkState (link_channel_table.h; the tests check that they agree).
//
// Each operation names its thread; "mutex held" is the owning instance's. Nothing here locks
// or allocates.

struct LatencyDetector {
  // The LinkState values the detector requests (kLinkNormal, kLinkSilence, kLinkImpulse).
  enum : int { kRequestNormal = 0, kRequestSilence = 1, kRequestImpulse = 2 };
  // Frames a try listens past the earliest arrival of its impulse: the longest latency
  // the delay lines hold (176400) and a margin.
  static constexpr int kWindowFrames = 177400;
  // Impulses a measurement hands on at most, confirmations included. With blocks of n
  // frames a measurement so hears at most 5 (n + kWindowFrames) frames in its tries, n - 1
  // before each hand-on, seven blocks that confirmations wait for spacings of their own and,
  // below kEarlyFrames, the lead-in: 887000 + 17 n - 5 frames, plus 512 - n below 512.
  static constexpr int kMaxTriesDefault = 5;
  // Frames the detector hears before the first impulse can arrive, at the least: with
  // smaller blocks the first impulse is asked for only after a lead-in of silence, so that
  // programme still in the chain shows before the impulse, whatever the block size.
  static constexpr int kEarlyFrames = 512;
  // A confirming frame is as loud as the detection it confirms, within this factor (1 dB)
  // either way: through the same chain the same impulse comes out the same.
  static constexpr double kLevelAgreement = 1.1220184543019633;

  int mWindow = kWindowFrames;       // frames past mStartOffset after which a try ends
  int mQuietCount = 0;               // frames the current try has heard since its impulse
                                     // was handed on
  int mMaxTries = kMaxTriesDefault;  // impulses a measurement hands on at most (<= the default)
  int mTries = 0;                    // impulses handed on in this measurement so far
  int mRequestedState = kRequestNormal;  // what the receiver hands on at its next block
  double mThresholdDb = 0.0;  // detection threshold, dB; 0.0 at the start of a measurement
  int mCount = 0;             // frames counted since the receiver handed on the last impulse request
  int mResult = 0;            // the measured latency in samples (0 when none was found)
  int mActive = 0;            // non-zero while a measurement runs
  int mDone = 0;              // set by the receiver when the measurement has just ended
  double mPeak = 0.0;         // largest mean of the two channels' magnitudes this try
  int mStartOffset = 0;       // frames of the block the current try's impulse was handed on
                              // in (the block size at the last reset until the first one)
  int mFound = 0;             // the last measurement confirmed its result: mResult is a latency
  int mSpoilt = 0;            // this try can give no result: it heard something before its
                              // impulse could arrive, or did not confirm
  int mLeadIn = 0;            // frames still to hear before the first impulse is asked for
  int mBlockFrames = 0;       // the block size at the last reset: sets the lead-in
  int mCandidate = -1;        // a detected latency that waits for its confirmation, or -1
  double mCandidateLevel = 0.0;  // the detection's mean magnitude
  int mConfirming = 0;        // the current try confirms mCandidate
  int mClock = 0;             // frames heard since Start
  // When each impulse handed on in this measurement left the sender, on mClock's scale.
  int mEmitted[kMaxTriesDefault] = {};

  // Back to idle for a new stream; the block size is the delay the impulse has before the
  // receiver can first hear it. A reset during a measurement ends it without a result and
  // without the receiver's end steps. [any], mutex held.
  void Reset(int blockSize);

  // Begins a measurement with the first impulse requested, or with a lead-in of silence
  // first when the block size is below kEarlyFrames; keeps what Reset configured.
  // [any], mutex held.
  void Start();

  // Feeds one post-FX frame [audio]; nothing while idle.
  //
  // A try runs from the hand-on of its impulse. Its first frame above the threshold at
  // mCount - mStartOffset = c >= 0 is a detection, unless the try was spoilt: something
  // above the threshold before the impulse can have arrived (in the lead-in, before the
  // hand-on or before mStartOffset) is programme still in the chain, or an earlier impulse
  // of ours, and whatever else the try hears may be more of it. A detection is only a
  // candidate: a second impulse is asked for at once, and its try confirms c when nothing
  // rises above the threshold before c and the frame at c does, as loud as the detection.
  // Only then does the measurement end with c (mFound set). A try that is spoilt or does
  // not confirm, or hears nothing, runs until mWindow frames past mStartOffset, so that no
  // impulse of ours is still on its way through a chain the delay lines can hold, and the
  // next try's impulse is asked for; after a try that heard nothing, the next listens
  // 0.001 dB under its loudest frame. A measurement that cannot hand on a try and its
  // confirmation within mMaxTries impulses ends with mFound 0.
  void ProcessSample(double l, double r);

  // ProcessSample on frames 0, 1, ... of ch0 and ch1 while the detector is active, at most
  // n frames (n >= 0, any size). Returns the number of frames consumed: it stops right
  // after the frame that cleared mActive, so that the caller can carry out its end steps
  // on that frame, or returns n when the measurement is still running
  // (0 when it was not active). Reads only; the inputs may be any memory. [audio]
  int ProcessBlock(const double* ch0, const double* ch1, int n);

  // The receiver's hand-on at the start of a linked, active block of `frames` frames
  // [audio]: returns the state to write into the record. An impulse requested is handed on
  // (a try begins: mCount and mQuietCount 0, mStartOffset the block's frames), except that a
  // confirmation waits a block while its impulse would leave the sender as long after the
  // detection's as one earlier impulse of ours after another: an echo of that spacing
  // through a chain longer than a try would land on the candidate's count. Then the request
  // becomes kLinkSilence while active, else kLinkNormal.
  int TakeRequest(int frames);

  // Stops a measurement without applying anything: request kLinkNormal, not active, not
  // done (the measurement action's cancel, and the first of the receiver's end steps).
  // Keeps mResult. [any], mutex held.
  void Cancel() {
    mRequestedState = kRequestNormal;
    mActive = 0;
    mDone = 0;
  }

 private:
  // Whether an impulse leaving the sender at `emitted` would follow the last one as one
  // earlier impulse of this measurement followed another.
  bool SpacingTaken(int emitted) const;
  // The current try ends without a result: the next try's impulse is asked for, or the
  // measurement ends when no try and confirmation fit in mMaxTries any more.
  void EndTry();
};
