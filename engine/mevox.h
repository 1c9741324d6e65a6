#pragma once
// The plug-in: one object per inserted instance, owned by the host wrapper.
#include <atomic>
#include <cstdint>

#include "engine/delayed_gains.h"
#include "engine/dsp/delay_line.h"
#include "engine/dsp/levels.h"
#include "engine/dsp/latency_detector.h"
#include "engine/dsp/loudness_meter.h"
#include "engine/frame_gains.h"
#include "engine/link_channel_table.h"
#include "engine/match_follow.h"
#include "engine/parameters.h"
#include "engine/plug_pathes.h"
#include "kit/iplug_rtas.h"

class IMyPopupMenuChannel;
struct IText;

class Mevox : public IPlugRTAS, public IPlugPathes {
 public:
  // [main] Through CreateMevoxInstance, which serialises constructions.
  Mevox();
  // [main] Stops the editor's refresh thread before anything it reads goes away, then
  // leaves the link channel.
  ~Mevox() override;

  // ---- the wrapper's hooks ----
  // [any] Takes mStateLock itself; full work only when the rate or block size changed.
  void OnStreamReset() override;
  // [any] Takes mStateLock itself; re-entrant calls are dropped.
  void OnParameterChange(int id) override;
  // [audio] mStateLock held by the wrapper.
  void OnAudioBlock(double** inputs, double** outputs, int frames) override;
  // [any] The refresh thread, without the lock: reads only the link table, writes only the
  // occupancy flags and the channel menu's role.
  void OnPeriodicIdle() override;

  // [main] The state chunk's values and the host table, from the state library; the three
  // state calls take mStateLock themselves.
  bool SerializeParams(StateBuffer& buffer) override;
  int UnserializeParams(const StateBuffer& buffer, int pos) override;
  bool CompareStateWithChunk(const double* data, int pos) override;
  int HostIdForProductName(const char* productName) const override;
  void HostNameForId(int id, char* out) const override;

  // [main] Writes "preset.txt" in folder (ending in "/"); nothing, silently, when it cannot.
  void WritePresetDump(const WDL_String& folder);

  // [main] False when construction failed (an allocation); the factory then destroys it.
  bool Constructed() const { return mConstructed; }

  // ---- what the host and the tests read; [any], with mStateLock held while blocks run ----
  // Role and channel: atomics, so also [any] without the lock.
  int Mode() const { return mMode.load(); }
  int LinkChannel() const { return mLinkChannel.load(); }
  // The latency delay in samples, and whether a measurement of it runs.
  int Latency() const { return mLatency; }
  bool MeasuringLatency() const { return mMeasuringLatency; }
  int MeasureMode() const { return mMeasureMode; }
  int MatchMode() const { return mMatchMode; }
  // The last metered levels, linear; 0.0 when cleared.
  double PreLoudness() const { return mPreLoudness; }
  double PreMaxLoudness() const { return mPreMaxLoudness; }
  double PostLoudness() const { return mPostLoudness; }
  // The pre-FX levels over the reference level, and the post-FX difference still to match.
  double PreDiff() const { return mPreDiff; }
  double PreMaxDiff() const { return mPreMaxDiff; }
  double PostDiff() const { return mPostDiff; }
  // Linear gains: the receiver's drive into the chain (the sender's: the one it applied),
  // the pre-FX gain and the post-FX gain difference.
  double Drive() const { return mDrive; }
  double PreGain() const { return mPreGain; }
  double GainDiff() const { return mGainDiff; }
  // The same gains as their parameters hold them, dB.
  double DriveFXDb() const { return mDriveFXDb; }
  double PreGainDiffDb() const { return mPreGainDiffDb; }
  double GainDiffDb() const { return mGainDiffDb; }
  // The selected snapshot and snapshot k's stored values.
  int Snapshot() const { return mSnapshot; }
  int SnapshotSet(int k) const { return mSnapshotSet[k]; }
  double SnapshotGainDb(int k) const { return mSnapshotGainDb[k]; }
  double SnapshotDriveDb(int k) const { return mSnapshotDriveDb[k]; }
  // The editor index of level display slot (0..kNumDisplays - 1); -1 before the layout.
  static constexpr int kNumDisplays = 6;
  int DisplayControl(int slot) const { return mDisplayControls[slot]; }

  // [any] Whether a sender / receiver is on channel, as the last refresh saw the table.
  bool HasSender(int channel) const { return mHasSender[ClampChannel(channel)].load(std::memory_order_relaxed); }
  bool HasReceiver(int channel) const { return mHasReceiver[ClampChannel(channel)].load(std::memory_order_relaxed); }
  // The same flags, one per channel, for the link-channel menu.
  const std::atomic<bool>* SenderFlags() const { return mHasSender; }
  const std::atomic<bool>* ReceiverFlags() const { return mHasReceiver; }

 private:
  // Reaches what no operation shows; tests only.
  friend struct MevoxInternals;

  static int ClampChannel(int channel) {
    return (channel >= 0 && channel < kLinkTableSize) ? channel : 0;
  }

  // ---- link channel membership; [any] with mStateLock held, or in construction ----
  // The lowest channel lacking a sender or a receiver, whichever comes first; a sender on
  // channel 0 when every channel holds a pair.
  void AutoAssignLink();
  void JoinLinkChannel();
  void LeaveLinkChannel();
  // [any] Copies the table's counts into the occupancy flags when the table changed since
  // the last copy, and hands the role to the channel menu; no lock needed.
  void RefreshLinkOccupancy();
  void MoveLink(int role, int channel);
  // Finds a channel to pair with, or rejoins the current one when none is free.
  void AutoLink();
  // Before the instance leaves its channel or role: a running measurement stops as the
  // button stops it, and the record it left asking its sender for silence or an impulse
  // goes back to normal, as no block of this instance will write it again.
  void StopMeasurementBeforeLeaving();
  // The record of a receiver's channel that still asks its sender for silence or an impulse
  // goes back to normal.
  void ReleaseMeasurementRecord();
  // Leaves the channel and counts the table down, once. between, when given, runs between the
  // two steps (tests place a construction there).
  void ReleaseLink(void (*between)(void*) = nullptr, void* context = nullptr);
  // [main] Joins the editor's refresh thread, when there is an editor.
  void StopEditorRefresh();
  // [any] Posts (id, value) as the pending command of every record but this instance's own.
  void BroadcastLinkCommand(int id, double value);

  // ---- the block [audio], mStateLock held ----
  // One block of either role: the shared set-up, the sender's or the receiver's path, then
  // the periodic section.
  void ProcessLinkBlock(double** inputs, double** outputs, int frames, int numInputs,
                        int numOutputs);
  // Returns the link state the output obeys: the record's, or kLinkNormal when the previous
  // block was not taken.
  int ProcessSenderTransfer(LinkChannelRecord& record, int state, double* const* in,
                            int frames, bool stereo);
  void ProcessSenderOutput(int state, double* const* in, double* const* out, int frames);
  // quiet: frames at the start of the block that are muted for an impulse still on its way.
  void ProcessReceiver(LinkChannelRecord& record, double* const* in, double* const* out,
                       int frames, bool linked, int quiet);
  // The receiver's steps. HandOnToSender writes this block's drive, gains and link state
  // into the record and returns the state; the rest run once per processed frame, in the
  // order ProcessReceiver calls them. applied: what went with this block.
  int HandOnToSender(LinkChannelRecord& record, double preGain, int frames,
                     const FrameGains& applied);
  // A linked, active block: frame by frame while a measurement runs or ends, else in chunks.
  // applied: what went with the block in the link buffers.
  void ProcessLinkedReceiver(const double* const* link, double* const* in, double* const* out,
                             int frames, const FrameGains& applied);
  void FeedLatencyDetector(const double* post, int framesLeft, int frames);
  double NextFadeGain();
  // Frame i's pre-FX samples through the latency delay; returns the gains that went with
  // them, given applied for this block's link samples.
  FrameGains ReadPreSample(const double* const* link, int i, double* pre,
                           const FrameGains& applied);
  bool NextHoldOff();
  // The gains ReadPreSample gives the next frame, given applied for this block's.
  FrameGains NextGains(const FrameGains& applied) const;
  // The manual match divides a frame by the gain difference that went with it.
  double ManualDivisor(const FrameGains& gains) const;
  // The meters take a change of the frames' gains at the frame it arrives.
  void MeterKnownStep(const FrameGains& gains);
  void MeterFrame(const double* pre, const double* post, bool holdOff, double reference);
  // windowFull: the post-FX meter's window, as it stands after this frame.
  void MatchFrame(bool metered, bool windowFull);
  // The match of one metered frame from its two levels.
  void MatchLevels(double preLevel, double postLevel, bool windowFull);
  void MixFrame(const double* pre, const double* post, bool hasPre, const FrameGains& gains,
                double fade, double* const* out, int i);
  // Without a measurement, a block goes in chunks of up to kReceiverChunk frames through
  // three steps: gather each frame's pre-FX sample and flags and the metered frames' meter
  // inputs (returns their number), meter them on both meters side by side, then match and
  // mix frame by frame. The same results, bit for bit, as the frame-by-frame steps.
  // The gather ends the chunk early where the frames' gains change (returns the chunk's
  // frames; mChunk.metered counts the metered ones), so every chunk has one set of gains.
  int GatherReceiverChunk(const double* const* link, const double* const* in, int start,
                          int n, const FrameGains& applied);
  void MeterReceiverChunk(int metered, double reference);
  void MixReceiverChunk(const double* const* in, double* const* out, int start, int n);
  // The end steps, on the frame that ended the measurement with framesLeft frames of the
  // block still to process (that one included).
  void FinishLatencyMeasurement(int framesLeft, int frames);

  // ---- the silence around a measurement (measurement_quiet.cpp, which states its rule) ----
  // A stop [any]: the request may be with the sender, and the output fades in again.
  void QuietOnStop();
  // Leaving the channel after a stop [any]: the request waits in the record left behind.
  void QuietOnLeaving();
  // A start [any]; returns the frames an earlier impulse may still take to come.
  int QuietOnStart();
  // [audio] Frames at the start of a block muted for an impulse still on its way, outside a
  // measurement; what an unprocessed block of a receiver silences; the block's count down.
  int QuietAtBlockStart(int frames) const;
  int SilentWhileUnprocessed(int frames, int quiet) const;
  void QuietBlockDone(int frames);
  // [audio] An unprocessed block: the mute and the fade run on in rendered time.
  void QuietUnprocessed(int quiet, int frames);
  // [audio] The first quiet frames of the block are muted and kept from the meters; the
  // fade-in starts after them.
  void QuietFrames(int quiet);
  // [audio] The receiver's hand-on handed on `state`; a pending withdrawal takes effect.
  void QuietOnHandOn(int state, int frames);
  // [audio] The measurement ended on this frame, framesLeft of the block to go.
  void QuietAtMeasurementEnd(bool found, int framesLeft, int frames);
  // The pre-FX delay lines, and the divisions' beside them, become latency samples long.
  void SetLatencyDelay(int latency);

  // ---- the periodic section, once per display interval [audio], mStateLock held ----
  void PeriodicSection(int frames, bool linked);
  // Performs and clears the pending command of the own channel's record; the six settings
  // go through the controls as the user's edits, so the host is told.
  void ApplyLinkCommand();
  // In automatic match, lets the stored gain difference follow the measured one.
  void FollowAutoMatch();
  // GainDiff_store takes the gain difference, through the kit when it changed.
  void StoreGainDiff();
  // Writes the six level displays and the post-FX pair's style.
  void UpdateDisplays();
  // All six displays read "----"; styles stay.
  void ShowNoDisplays();
  // Display slot (0..5) takes text when it differs; a missing display is skipped.
  void WriteDisplayText(int slot, const char* text);

  // ---- parameters and actions [any], mStateLock held ----
  void HandleParameter(int id);
  // After Match Mode changed from previous: the gain difference the new mode starts from.
  void EnterMatchMode(int previous);
  void HandleAction(int id);
  // The measurement button's stop: nothing measured is applied, the greys are taken back,
  // and the receiver mutes until an impulse still asked for has passed, then fades in.
  void StopLatencyMeasurement();
  // The parameters whose change only sets a mirror member; null for any other id.
  struct MirroredParam;
  static const MirroredParam* FindMirroredParam(int id);
  // The mirror takes the parameter's value as it stands; returns that value.
  double ReadMirror(const MirroredParam& entry);
  // The parameter's value as a whole number, held within its range (a restored NaN reads
  // as the default), so no stray value reaches an index.
  int ParamInt(int id) const;
  double ParamReal(int id) const;
  // Both meters set up for the window, rate and mode as they stand.
  void InitMeters();
  void InitRateDependent();
  void ClearMeters();

  // ---- construction [main] ----
  // Declares parameter id with its name, kind, range, default, unit, shape and texts,
  // taking the default from the members as they stand.
  void DeclareParameter(int id);
  // Adds the backdrop and the 51 controls, declaring each parameter just before its
  // control, and keeps the indices the engine needs; ends with the occupancy.
  void BuildEditorLayout();

  // ---- the engine's narrow reach into the editor [any], mStateLock held; each does
  // nothing while the control or the editor does not exist ----
  // The value of the control at index, as the plug-in sets it.
  void PushControlValue(int index, double value);
  // Every control of parameter id takes the plain value.
  void PushParamToControls(int id, double plain);
  // Parameter id takes plain as a user's edit of the control at index would give it:
  // rounded to the step, reported to the host, then the parameter hook.
  void SetParamThroughControl(int id, int index, double plain);
  // Every control of parameter id whose value differs takes plain as a user's edit.
  void SetParamControlsAsUser(int id, double plain);
  // The snapshot selector's mark of slot k.
  void SetSnapshotSlotFilled(int k, bool filled);
  // Hides or greys the control at index, or every control of parameter id.
  void HideControl(int index, bool hide);
  void HideParamControls(int id, bool hide);
  void GreyControl(int index, bool grey);
  void GreyParamControls(int id, bool grey);
  // Marks the control at index for repaint, without a push.
  void RepaintControl(int index);
  // Display slot (0..5) takes style; a missing display is skipped.
  void SetDisplayStyle(int slot, const IText& style);
  // Tooltips on or off; switching them on also turns on mouse-over tracking.
  void SetEditorTooltips(bool on);
  // The editor's most recent mouse event carried Shift / Control; a button is down.
  bool EditorShift() const;
  // The change under way comes from this editor's own mouse or wheel event, made with Shift
  // held: only such a change is posted to the other channels.
  bool EditorShiftEdit() const;
  bool EditorControl() const;
  bool EditorButtonDown() const;
  // Greys what a running latency measurement must not change; taking it back leaves the
  // greys that the measure and match modes call for.
  void GrayControlsDuringMeasurement(bool measuring);
  // Receiver's view: greys RMS Window and InverseMatch where the modes make them meaningless.
  void GreyControlsForModes();
  // Shows the controls of the instance's role.
  void UpdateControlsForMode();

  // ---- link (read by the refresh thread, so atomic) ----
  std::atomic<int32_t> mMode{kSender};
  std::atomic<int32_t> mLinkChannel{0};
  std::atomic<bool> mHasSender[kLinkTableSize];
  std::atomic<bool> mHasReceiver[kLinkTableSize];
  std::atomic<IMyPopupMenuChannel*> mChannelPopup{nullptr};
  // Refreshes asked for and not yet done; the caller that raises it from 0 runs them.
  std::atomic<uint32_t> mRefreshRequests{0};
  // The gLinkTableVersion the flags were last computed at (0: never); only the running
  // refresh touches it.
  uint64_t mOccupancyVersion = 0;

  // ---- parameter mirrors; the values here are the parameters' defaults ----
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

  // The automatic match's rule and where it stands.
  MatchFollow mMatchFollow;
  bool mStoringGainDiff = false;  // StoreGainDiff's own change of GainDiff_store runs

  // ---- measurement, meters, delay ----
  bool mMeasuringLatency = false;
  LatencyDetector mLatencyDetector;
  LoudnessMeter mPreMeter;
  LoudnessMeter mPostMeter;
  DelayLine mDelayLine[2];
  // Beside the delay lines and always as long: each delayed frame's FrameGains (0.0 where
  // none was written yet).
  DelayedGains mGainsDelay;
  // The gains of the frame the meters took last.
  FrameGains mMeteredGains;
  // The manual match's gain difference as the last block handed it on (0.0 in another mode).
  double mHandedGainDiff = 0.0;

  // ---- the receiver's chunk scratch [audio] ----
  static constexpr int kReceiverChunk = 128;
  struct ReceiverChunk {
    double meterIn[4][kReceiverChunk];  // metered frames: pre-FX ch0, ch1, post-FX ch0, ch1
    double preLevel[kReceiverChunk];    // the two meters' levels after each metered frame
    double postLevel[kReceiverChunk];
    double pre[2][kReceiverChunk];      // every frame's pre-FX sample (kNoPreSample: none)
    unsigned char flags[kReceiverChunk];  // per frame: has a pre-FX sample, is metered
    FrameGains gains;                   // what went with every frame of the chunk
    // Every frame's pre-FX sample (pre, or the link buffers themselves), and what the meters
    // take (meterIn, or the link buffers and the input themselves).
    const double* preSample[2] = {nullptr, nullptr};
    const double* meterSource[4] = {nullptr, nullptr, nullptr, nullptr};
    int postCountBefore = 0;  // the post-FX meter's count before the chunk
    int metered = 0;          // metered frames of the chunk
  };
  ReceiverChunk mChunk;

  // ---- timing; the frame counts follow the rate in InitRateDependent ----
  double mSampleRate = 44100.0;
  int mBlockSize = 1024;
  int mDisplayInterval = 0;  // frames between two periodic sections
  int mDisplayCounter = 0;   // frames since the last one
  // ---- the silence around a measurement: armed only by the Quiet... operations, whose
  // rule measurement_quiet.cpp states; the block steps count them down ----
  // The output fades in from silence over mFadeLength frames; mFadeCounter counts down.
  int mFadeLength = 0;
  int mFadeCounter = 0;
  // While mHoldOffCounter is 2 or more the meters take silence, so frames whose two sides
  // do not line up never reach a level: also for the latency after each stream reset
  // (mHoldOffLength) and a Latency change.
  int mHoldOffLength = 0;
  int mHoldOffCounter = 0;
  // A stop's request may be with the sender until the receiver's next linked block.
  bool mWithdrawPending = false;
  // Frames for which the receiver's processed output is silence; unprocessed blocks count
  // it down too.
  int mMuteCounter = 0;
  // Rendered frames until the last impulse this instance asked for can no longer come.
  int mImpulseFrames = 0;

  // Set while the parameter hook runs, so a change it makes through the kit is dropped.
  bool mInParameterChange = false;
  // Set while a saved state is restored: the momentary switches then take their saved values
  // without being pressed, so a session loads as it was saved.
  bool mRestoringState = false;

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
  int mDisplayControls[kNumDisplays] = {-1, -1, -1, -1, -1, -1};

  bool mClaimed = false;
  bool mJoined = false;
  bool mConstructed = false;
};

// [any] Hands the instance's role to its link-channel menu, when that exists.
void SetChannelMenuRole(IMyPopupMenuChannel* menu, int role);

// [main] The factory: constructs under one process-wide recursive mutex so that concurrent
// constructions assign link channels one after the other. Null when construction failed.
Mevox* CreateMevoxInstance();
