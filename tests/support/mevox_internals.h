/*
 * Gives a test named references to the internal state of one Mevox instance, so that what it
 * writes is what the instance works with next. The constructor binds the references to the fields
 * of the instance it is handed; no value is copied. The forwarding methods run steps of that same
 * instance, so a test can set a field, drive one step and read the outcome through a single
 * object. The instance must outlive the references.
 */
#pragma once
// Tests only: reaches the instance state that no operation of Mevox shows, to set up a case
// or to check a counter, and the private steps a test drives one at a time.
#include "engine/mevox.h"

// Made of references, the struct can be copied but not assigned: a copy is a second view of the
// same instance. A reference member added below has to be bound in the constructor too, or the
// constructor does not compile.
struct MevoxInternals {
  // The initialisers read the parameter plug, not the member mPlug, so no binding depends on the
  // order of declaration. The types must match those in Mevox exactly: a double& cannot bind to an
  // int, so a changed field type shows up here as a compile error.
  explicit MevoxInternals(Mevox& plug)
      : mPlug(plug),
        mMode(plug.mMode),
        mLinkChannel(plug.mLinkChannel),
        mChannelPopup(plug.mChannelPopup),
        mLatency(plug.mLatency),
        mMeasureMode(plug.mMeasureMode),
        mActive(plug.mActive),
        mRefLevelDb(plug.mRefLevelDb),
        mDriveFXDb(plug.mDriveFXDb),
        mABFX(plug.mABFX),
        mMatchMode(plug.mMatchMode),
        mInverseMatch(plug.mInverseMatch),
        mDeltaMonitor(plug.mDeltaMonitor),
        mDisableStoreGainDiff(plug.mDisableStoreGainDiff),
        mGainDiffDb(plug.mGainDiffDb),
        mPreGainDiffDb(plug.mPreGainDiffDb),
        mSnapshot(plug.mSnapshot),
        mSnapshotGainDb(plug.mSnapshotGainDb),
        mDrive(plug.mDrive),
        mPreGain(plug.mPreGain),
        mGainDiff(plug.mGainDiff),
        mPreDiff(plug.mPreDiff),
        mPreMaxDiff(plug.mPreMaxDiff),
        mPostDiff(plug.mPostDiff),
        mPreLoudness(plug.mPreLoudness),
        mPreMaxLoudness(plug.mPreMaxLoudness),
        mPostLoudness(plug.mPostLoudness),
        mMatchFollow(plug.mMatchFollow),
        mMeasuringLatency(plug.mMeasuringLatency),
        mLatencyDetector(plug.mLatencyDetector),
        mPreMeter(plug.mPreMeter),
        mPostMeter(plug.mPostMeter),
        mDelayLine(plug.mDelayLine),
        mGainsDelay(plug.mGainsDelay),
        mMeteredGains(plug.mMeteredGains),
        mHandedGainDiff(plug.mHandedGainDiff),
        mMuteCounter(plug.mMuteCounter),
        mImpulseFrames(plug.mImpulseFrames),
        mSampleRate(plug.mSampleRate),
        mBlockSize(plug.mBlockSize),
        mDisplayInterval(plug.mDisplayInterval),
        mDisplayCounter(plug.mDisplayCounter),
        mFadeLength(plug.mFadeLength),
        mFadeCounter(plug.mFadeCounter),
        mHoldOffLength(plug.mHoldOffLength),
        mHoldOffCounter(plug.mHoldOffCounter),
        mInParameterChange(plug.mInParameterChange),
        mSenderBackground(plug.mSenderBackground),
        mReceiverBackground(plug.mReceiverBackground),
        mSenderLed(plug.mSenderLed),
        mReceiverLed(plug.mReceiverLed),
        mShowHelpArea(plug.mShowHelpArea),
        mHelpPageControl(plug.mHelpPageControl),
        mLatencyButton(plug.mLatencyButton),
        mLatencyControl(plug.mLatencyControl),
        mSnapshotControl(plug.mSnapshotControl),
        mClearSnapshotButton(plug.mClearSnapshotButton),
        mStoreSnapshotButton(plug.mStoreSnapshotButton),
        mBalancePreButton(plug.mBalancePreButton),
        mBalancePostButton(plug.mBalancePostButton) {}

  void AutoAssignLink() { mPlug.AutoAssignLink(); }
  void JoinLinkChannel() { mPlug.JoinLinkChannel(); }
  void LeaveLinkChannel() { mPlug.LeaveLinkChannel(); }
  // between is a plain function pointer, so a lambda with captures does not convert to it;
  // whatever the callback needs travels through context.
  void ReleaseLink(void (*between)(void*), void* context) { mPlug.ReleaseLink(between, context); }
  void BroadcastLinkCommand(int id, double value) { mPlug.BroadcastLinkCommand(id, value); }
  void PushParamToControls(int id, double plain) { mPlug.PushParamToControls(id, plain); }
  void PeriodicSection(int frames, bool linked) { mPlug.PeriodicSection(frames, linked); }
  void UpdateDisplays() { mPlug.UpdateDisplays(); }
  void ShowNoDisplays() { mPlug.ShowNoDisplays(); }
  void WriteDisplayText(int slot, const char* text) { mPlug.WriteDisplayText(slot, text); }

  Mevox& mPlug;
  // The atomic fields are bound as atomics, so access through these references stays atomic. The
  // plain int, double and bool references further down have no such protection: using them while
  // another thread changes the same fields is a data race.
  std::atomic<int32_t>& mMode;
  std::atomic<int32_t>& mLinkChannel;
  std::atomic<IMyPopupMenuChannel*>& mChannelPopup;
  int& mLatency;
  int& mMeasureMode;
  int& mActive;
  double& mRefLevelDb;
  double& mDriveFXDb;
  int& mABFX;
  int& mMatchMode;
  int& mInverseMatch;
  int& mDeltaMonitor;
  int& mDisableStoreGainDiff;
  double& mGainDiffDb;
  double& mPreGainDiffDb;
  int& mSnapshot;
  // A reference to the whole array, extent included: an index reaches the instance's own element,
  // and a range-for covers kNumSnapshots entries.
  double (&mSnapshotGainDb)[kNumSnapshots];
  double& mDrive;
  double& mPreGain;
  double& mGainDiff;
  double& mPreDiff;
  double& mPreMaxDiff;
  double& mPostDiff;
  double& mPreLoudness;
  double& mPreMaxLoudness;
  double& mPostLoudness;
  MatchFollow& mMatchFollow;
  bool& mMeasuringLatency;
  LatencyDetector& mLatencyDetector;
  LoudnessMeter& mPreMeter;
  LoudnessMeter& mPostMeter;
  DelayLine (&mDelayLine)[2];
  DelayedGains& mGainsDelay;
  FrameGains& mMeteredGains;
  double& mHandedGainDiff;
  int& mMuteCounter;
  int& mImpulseFrames;
  double& mSampleRate;
  int& mBlockSize;
  int& mDisplayInterval;
  int& mDisplayCounter;
  int& mFadeLength;
  int& mFadeCounter;
  int& mHoldOffLength;
  int& mHoldOffCounter;
  bool& mInParameterChange;
  int& mSenderBackground;
  int& mReceiverBackground;
  int& mSenderLed;
  int& mReceiverLed;
  int& mShowHelpArea;
  int& mHelpPageControl;
  int& mLatencyButton;
  int& mLatencyControl;
  int& mSnapshotControl;
  int& mClearSnapshotButton;
  int& mStoreSnapshotButton;
  int& mBalancePreButton;
  int& mBalancePostButton;
};

// The result may be a temporary: its references point into plug, so Internals(plug).mLatency = 64
// changes the instance itself, and an int& taken from it stays valid as long as plug does.
inline MevoxInternals Internals(Mevox& plug) { return MevoxInternals(plug); }
