#pragma once
// LatencyDetector: measures the latency of the effects chain between a sender
// and its receiver by timing an impulse. Plain data, no allocation, no dependency on the
// kit, the link table or the plug-in: the requested link state is held as an int whose
// values are those of LinkState (link_channel_table.h; the tests check that they agree).
//
// Threads: Reset and Start run wherever the instance's mutex is held ([any]: the
// constructor, the stream reset, the measurement action); ProcessSample, ProcessBlock and
// TakeRequest run on the [audio] thread within the receiver's block; Cancel on
// whichever thread holds the mutex. Nothing here locks or allocates.

struct LatencyDetector {
  // The LinkState values the detector requests (kLinkNormal, kLinkSilence, kLinkImpulse).
  enum : int { kRequestNormal = 0, kRequestSilence = 1, kRequestImpulse = 2 };
  static constexpr int kWindowFrames = 177400;  // frames without a detection per try
  static constexpr int kMaxTriesDefault = 3;

  int mWindow = kWindowFrames;       // frames without a detection after which a try ends
  int mQuietCount = 0;               // frames since the last detection or the last try's end
  int mMaxTries = kMaxTriesDefault;  // 3
  int mTries = 0;                    // tries ended without a detection so far
  int mRequestedState = kRequestNormal;  // what the receiver hands on at its next block
  double mThresholdDb = 0.0;  // detection threshold, dB; 0.0 at the start of a measurement
  int mCount = 0;             // frames counted since the receiver handed on the last impulse request
  int mResult = 0;            // the measured latency in samples (0 when none was found)
  int mActive = 0;            // non-zero while a measurement runs
  int mDone = 0;              // set by the receiver when the measurement has just ended
  double mPeak = 0.0;         // largest mean of the two channels' magnitudes this measurement
  int mStartOffset = 0;       // the block size at the last reset; subtracted from the count

  // Window 177400, quiet count 0, 3 tries allowed, tries 0, start offset = blockSize,
  // threshold 0 dB, request kLinkNormal, not done, not active. Keeps mCount, mResult and
  // mPeak. A reset during a measurement ends it without a result and without the
  // receiver's end steps.
  void Reset(int blockSize);

  // Begins a measurement: peak 0, result 0, count 0, threshold 0 dB, request kLinkImpulse,
  // active, not done, quiet count 0, tries 0. Keeps the window, the tries allowed and the
  // start offset from the last Reset.
  void Start();

  // Feeds one post-FX frame. Does nothing at all while mActive is
  // 0. Otherwise: a frame whose mean magnitude (|l| + |r|) / 2 is strictly above
  // DbToLinear(mThresholdDb) is a detection: mResult = mCount - mStartOffset, a new impulse
  // is requested, and the measurement ends (mActive = 0) when that result is 0 or above 0;
  // a negative result becomes 0 and the measurement goes on. mWindow frames without a
  // detection end a try: the next impulse is requested and judged against 0.001 dB below
  // the loudest value seen, and the third try's end ends the measurement with the result
  // it has. A frame whose mean magnitude is not finite counts as silence. Every active
  // frame adds 1 to mCount. Calls exp (DbToLinear) once per frame.
  void ProcessSample(double l, double r);

  // ProcessSample on frames 0, 1, ... of ch0 and ch1 while the detector is active, at most
  // n frames (n >= 0, any size). Returns the number of frames consumed: it stops right
  // after the frame that cleared mActive, so that the caller can carry out its end steps
  // on that frame, or returns n when the measurement is still running
  // (0 when it was not active). Reads only; the inputs may be any memory.
  int ProcessBlock(const double* ch0, const double* ch1, int n);

  // The receiver's hand-on at the start of a linked, active block:
  // returns the requested state s to write into the record; when s is kLinkImpulse, mCount
  // is set to 0 first; then the request becomes kLinkSilence while active, else kLinkNormal.
  int TakeRequest() {
    const int s = mRequestedState;
    if (s == kRequestImpulse) mCount = 0;
    mRequestedState = mActive ? kRequestSilence : kRequestNormal;
    return s;
  }

  // Stops a measurement without applying anything: request kLinkNormal, not active, not
  // done (the measurement action's cancel, and the first of the receiver's end steps).
  // Keeps mResult.
  void Cancel() {
    mRequestedState = kRequestNormal;
    mActive = 0;
    mDone = 0;
  }
};
