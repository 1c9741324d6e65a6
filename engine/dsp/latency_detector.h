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
  static constexpr int kMaxTriesDefault = 3;
  // Frames the detector hears before the first impulse can arrive, at the least: with
  // smaller blocks the first impulse is asked for only after a lead-in of silence, so that
  // programme still in the chain shows before the impulse, whatever the block size.
  static constexpr int kEarlyFrames = 512;

  int mWindow = kWindowFrames;       // frames past mStartOffset after which a try ends
  int mQuietCount = 0;               // frames the current try has heard since its impulse
                                     // was handed on; detections do not restart it
  int mMaxTries = kMaxTriesDefault;  // tries before the measurement ends without a result
  int mTries = 0;                    // tries ended without a detection so far
  int mRequestedState = kRequestNormal;  // what the receiver hands on at its next block
  double mThresholdDb = 0.0;  // detection threshold, dB; 0.0 at the start of a measurement
  int mCount = 0;             // frames counted since the receiver handed on the last impulse request
  int mResult = 0;            // the measured latency in samples (0 when none was found)
  int mActive = 0;            // non-zero while a measurement runs
  int mDone = 0;              // set by the receiver when the measurement has just ended
  double mPeak = 0.0;         // largest mean of the two channels' magnitudes this try
  int mStartOffset = 0;       // the block size at the last reset; subtracted from the count
  int mFound = 0;             // the last measurement detected its impulse: mResult is a latency
  int mSpoilt = 0;            // this try heard something before its impulse could arrive
  int mLeadIn = 0;            // frames still to hear before the first impulse is asked for

  // Back to idle for a new stream; the block size is the delay the impulse has before the
  // receiver can first hear it. A reset during a measurement ends it without a result and
  // without the receiver's end steps. [any], mutex held.
  void Reset(int blockSize);

  // Begins a measurement with the first impulse requested, or with a lead-in of silence
  // first when the start offset is below kEarlyFrames; keeps what Reset configured.
  // [any], mutex held.
  void Start();

  // Feeds one post-FX frame [audio]; nothing while idle. A try runs from the hand-on of its
  // impulse until mWindow frames past mStartOffset, whatever it hears, so at most one
  // impulse is ever on its way and a measurement ends after at most mMaxTries tries. A
  // frame above the threshold at mCount - mStartOffset >= 0 is the impulse and ends the
  // measurement with that result (mFound set), unless the try was spoilt: a frame above
  // the threshold before the impulse can have arrived (in the lead-in, before the hand-on
  // or before mStartOffset) is programme still in the chain, and whatever else the try
  // hears may be more of it. A try that ends without a result asks for the next impulse,
  // by then through a chain that has carried only silence; the next listens 0.001 dB under
  // the loudest frame of an unspoilt try (a spoilt try keeps the threshold). The last
  // try's end ends the measurement with mFound 0.
  void ProcessSample(double l, double r);

  // ProcessSample on frames 0, 1, ... of ch0 and ch1 while the detector is active, at most
  // n frames (n >= 0, any size). Returns the number of frames consumed: it stops right
  // after the frame that cleared mActive, so that the caller can carry out its end steps
  // on that frame, or returns n when the measurement is still running
  // (0 when it was not active). Reads only; the inputs may be any memory. [audio]
  int ProcessBlock(const double* ch0, const double* ch1, int n);

  // The receiver's hand-on at the start of a linked, active block [audio]:
  // returns the requested state s to write into the record; when s is kLinkImpulse, mCount
  // and mQuietCount are set to 0 first (a try begins); then the request becomes
  // kLinkSilence while active, else kLinkNormal.
  int TakeRequest() {
    const int s = mRequestedState;
    if (s == kRequestImpulse) mCount = mQuietCount = 0;
    mRequestedState = mActive ? kRequestSilence : kRequestNormal;
    return s;
  }

  // Stops a measurement without applying anything: request kLinkNormal, not active, not
  // done (the measurement action's cancel, and the first of the receiver's end steps).
  // Keeps mResult. [any], mutex held.
  void Cancel() {
    mRequestedState = kRequestNormal;
    mActive = 0;
    mDone = 0;
  }
};
