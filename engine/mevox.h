#pragma once
// The plug-in: one object per inserted instance, owned by the host wrapper.
#include <atomic>
#include <cstdint>

#include "engine/dsp/delay_line.h"
#include "engine/dsp/levels.h"
#include "engine/dsp/latency_detector.h"
#include "engine/dsp/loudness_meter.h"
#include "engine/link_channel_table.h"
#include "engine/parameters.h"
#include "engine/plug_pathes.h"
#include "kit/iplug_rtas.h"

class IMyPopupMenuChannel;
struct IText;

class Mevox : public IPlugRTAS, public IPlugPathes {
 public:
  Mevox();
  // [main] Stops the editor's refresh thread before anything it reads goes away, then
  // leaves the link channel.
  ~Mevox() override;

  // [any] Takes mStateLock itself; full work only when the rate or block size changed.
  void OnStreamReset() override;
  // [any] Takes mStateLock itself; re-entrant calls are dropped.
  void OnParameterChange(int id) override;
  // [audio] mStateLock held by the wrapper.
  void OnAudioBlock(double** inputs, double** outputs, int frames) override;
  // [refresh thread] No lock: reads only the link table, writes only the occupancy flags
  // and the channel menu's role.
  void OnPeriodicIdle() override;

  // [main] The state chunk's values and the host table, from the state library.
  bool SerializeParams(StateBuffer& buffer) override;
  int UnserializeParams(const StateBuffer& buffer, int pos) override;
  bool CompareStateWithChunk(const double* data, int pos) override;
  int HostIdForProductName(const char* productName) const override;
  void HostNameForId(int id, char* out) const override;
  // [main] Writes "preset.txt" in folder (ending in "/"); nothing, silently, when it cannot.
  void WritePresetDump(const WDL_String& folder);

  // False when construction failed (an allocation); the factory then destroys the instance.
  bool Constructed() const { return mConstructed; }

  // ---- link channel membership ----
  // The lowest channel lacking a sender or a receiver, whichever comes first; a sender on
  // channel 0 when every channel holds a pair.
  void AutoAssignLink();
  void JoinLinkChannel();
  void LeaveLinkChannel();
  void RefreshLinkOccupancy();

  // One block of either role: the shared set-up, the sender's or the receiver's path, then
  // the periodic section. [audio]
  void ProcessLinkBlock(double** inputs, double** outputs, int frames, int numInputs,
                        int numOutputs);
  void ClearMeters();
  // Posts (id, value) as the pending command of every record but this instance's own.
  void BroadcastLinkCommand(int id, double value);
  // Finds a channel to pair with, or rejoins the current one when none is free.
  void AutoLink();

  // ---- the engine's narrow reach into the editor; each does nothing while the control
  // or the editor does not exist ----
  // [any] The value of the control at index, as the plug-in sets it.
  void PushControlValue(int index, double value);
  // [any] Every control of parameter id takes the plain value.
  void PushParamToControls(int id, double plain);
  // [any] Parameter id takes plain as a user's edit of the control at index would give it:
  // rounded to the step, reported to the host, then the parameter hook.
  void SetParamThroughControl(int id, int index, double plain);
  // [any] Every control of parameter id whose value differs takes plain as a user's edit.
  void SetParamControlsAsUser(int id, double plain);
  // [any] The snapshot selector's mark of slot k.
  void SetSnapshotSlotFilled(int k, bool filled);
  // [any] Hides or greys the control at index, or every control of parameter id.
  void HideControl(int index, bool hide);
  void HideParamControls(int id, bool hide);
  void GreyControl(int index, bool grey);
  void GreyParamControls(int id, bool grey);
  // [any] Marks the control at index for repaint, without a push.
  void RepaintControl(int index);
  // [any] Display slot (0..5) takes style; a missing display is skipped.
  void SetDisplayStyle(int slot, const IText& style);
  // [any] Tooltips on or off; switching them on also turns on mouse-over tracking.
  void SetEditorTooltips(bool on);
  // The editor's most recent mouse event carried Shift / Control; a button is down.
  bool EditorShift() const;
  bool EditorControl() const;
  bool EditorButtonDown() const;
  // [any] Greys what a running latency measurement must not change.
  void GrayControlsDuringMeasurement(bool measuring);
  // [any] Shows the controls of the instance's role.
  void UpdateControlsForMode();

  // Declares parameter id with its name, kind, range, default, unit, shape and texts,
  // taking the default from the members as they stand.
  void DeclareParameter(int id);

  // ---- editor layout ----
  // [construction] Adds the backdrop and the 51 controls, declaring each parameter just
  // before its control, and keeps the indices the engine needs; ends with the occupancy.
  void BuildEditorLayout();

  // ---- periodic section, once per display interval of a linked receiver [audio] ----
  // Performs and clears the pending command of the own channel's record; the six settings
  // go through the controls as the user's edits, so the host is told.
  void ApplyLinkCommand();
  // In automatic match, lets the stored gain difference follow the measured one.
  void FollowAutoMatch();
  // Writes the six level displays and the post-FX pair's style.
  void UpdateDisplays();
  // All six displays read "----"; styles stay.
  void ShowNoDisplays();
  // Display slot (0..5) takes text when it differs; a missing display is skipped.
  void WriteDisplayText(int slot, const char* text);

  bool HasSender(int channel) const { return mHasSender[ClampChannel(channel)].load(std::memory_order_relaxed); }
  bool HasReceiver(int channel) const { return mHasReceiver[ClampChannel(channel)].load(std::memory_order_relaxed); }
  const std::atomic<bool>* SenderFlags() const { return mHasSender; }
  const std::atomic<bool>* ReceiverFlags() const { return mHasReceiver; }

  // ---- link (read by the refresh thread, so atomic) ----
  std::atomic<int32_t> mMode{kSender};
  std::atomic<int32_t> mLinkChannel{0};
  std::atomic<bool> mHasSender[kLinkTableSize];
  std::atomic<bool> mHasReceiver[kLinkTableSize];
  std::atomic<IMyPopupMenuChannel*> mChannelPopup{nullptr};

  // ---- parameter mirrors ----
  int mLatency = 0;
  int mMeasureMode = kEbuR128SL;
  int mRmsWindowMs = 3000;
  int mActive = 1;
  double mRefLevelDb = -18.0;
  double mDriveFXDb = 0.0;
  int mABFX = 1;
  int mMatchMode = kMatchAuto;
  int mInverseMatch = 0;
  int mDeltaMonitor = 0;
  int mShowTooltips = 1;
  int mDisableStoreGainDiff = 0;
  double mPreGainDiffDb = 0.0;
  double mGainDiffDb = 0.0;
  int mSnapshot = 0;
  int mSnapshotSet[kNumSnapshots] = {0, 0, 0, 0};
  double mSnapshotGainDb[kNumSnapshots] = {0.0, 0.0, 0.0, 0.0};
  double mSnapshotDriveDb[kNumSnapshots] = {0.0, 0.0, 0.0, 0.0};

  // ---- gains, linear ----
  double mDrive = 1.0;
  double mPreGain = 1.0;
  double mGainDiff = 1.0;

  // ---- levels and ratios; 0.0 matches the meters' cleared state ----
  double mPreDiff = 0.0;
  double mPreMaxDiff = 0.0;
  double mPostDiff = 0.0;
  double mPreLoudness = 0.0;
  double mPreMaxLoudness = 0.0;
  double mPostLoudness = 0.0;

  // ---- measurement, meters, delay ----
  bool mMeasuringLatency = false;
  LatencyDetector mLatencyDetector;
  LoudnessMeter mPreMeter;
  LoudnessMeter mPostMeter;
  DelayLine mDelayLine[2];

  // ---- timing ----
  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  double mDisplayIntervalMs = 1000.0;
  int mDisplayInterval = 44100;
  int mDisplayCounter = 0;
  double mFadeMs = 5000.0;
  int mFadeLength = 5 * 44100;
  int mFadeCounter = 0;
  int mHoldOffLength = 0;
  int mHoldOffCounter = 0;
  // A stopped measurement's request for an impulse may already be with the sender: set by
  // the stop until the receiver's next linked block withdraws it, which arms mMuteCounter.
  bool mWithdrawPending = false;
  // Frames for which the receiver's processed output is silence.
  int mMuteCounter = 0;

  bool mInParameterChange = false;

  // ---- editor indices, set by the layout; -1 until then ----
  int mSenderBackground = -1;
  int mReceiverBackground = -1;
  int mSenderLed = -1;
  int mReceiverLed = -1;
  int mShowHelpArea = -1;
  int mHelpPageControl = -1;
  int mLatencyButton = -1;
  int mLatencyControl = -1;
  int mSnapshotControl = -1;
  int mClearSnapshotButton = -1;
  int mStoreSnapshotButton = -1;
  int mBalancePreButton = -1;
  int mBalancePostButton = -1;
  int mDisplayControls[6] = {-1, -1, -1, -1, -1, -1};

 private:
  static int ClampChannel(int channel) {
    return (channel >= 0 && channel < kLinkTableSize) ? channel : 0;
  }
  void InitRateDependent();
  void ProcessSenderTransfer(LinkChannelRecord& record, int state, double* const* in,
                             int frames, bool stereo);
  void ProcessSenderOutput(int state, double* const* in, double* const* out, int frames);
  void ProcessReceiver(LinkChannelRecord& record, double* const* in, double* const* out,
                       int frames, bool linked);
  // The end steps, on the frame that ended the measurement with framesLeft frames of the
  // block still to process (that one included).
  void FinishLatencyMeasurement(int framesLeft, int frames);
  void PeriodicSection(int frames, bool linked);
  void HandleParameter(int id);
  void HandleAction(int id);
  // The parameter's value as a whole number, held within its range (a restored NaN reads
  // as the default), so no stray value reaches an index.
  int ParamInt(int id) const;
  double ParamReal(int id) const;
  void MoveLink(int role, int channel);

  // Counts the table down and leaves the channel, once.
  void ReleaseLink();
  // Joins the editor's refresh thread, when there is an editor.
  void StopEditorRefresh();

  bool mClaimed = false;
  bool mJoined = false;
  bool mConstructed = false;
};

// Hands the instance's role to its link-channel menu, when that exists.
void SetChannelMenuRole(IMyPopupMenuChannel* menu, int role);

// [main] The factory: constructs under one process-wide recursive mutex so that concurrent
// constructions assign link channels one after the other. Null when construction failed.
Mevox* CreateMevoxInstance();
