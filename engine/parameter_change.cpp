// Every parameter change from the host, the editor or a restore reaches the engine here.
#include <algorithm>
#include <cmath>

#include "engine/mevox.h"

void Mevox::OnParameterChange(int id) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  // A change a case makes through the kit comes back here on the same thread: drop it.
  if (mInParameterChange) return;
  mInParameterChange = true;
  if (id >= 0 && id < kNumParams) HandleParameter(id);
  else HandleAction(id);
  mInParameterChange = false;
}

int Mevox::ParamInt(int id) const {
  const IParam* param = ParamAt(id);
  double v = param->Value();
  if (std::isnan(v)) v = param->mDefault;
  v = std::clamp(v, param->mMinimum, param->mMaximum);
  return static_cast<int>(v);
}

double Mevox::ParamReal(int id) const { return ParamAt(id)->Value(); }

void Mevox::MoveLink(int role, int channel) {
  StopMeasurementBeforeLeaving();
  LeaveLinkChannel();
  mMode = role;
  mLinkChannel = channel;
  JoinLinkChannel();
  RefreshLinkOccupancy();
}

// A parameter whose change only sets its mirror, an int or a double member. A shared one is,
// when the user changed it in the editor with Shift held, also posted to every other
// channel; kLevelMatch also reshapes the view.
struct Mevox::MirroredParam {
  int id;
  int Mevox::*intMirror;
  double Mevox::*realMirror;
  bool shared;
};

const Mevox::MirroredParam* Mevox::FindMirroredParam(int id) {
  static constexpr MirroredParam kMirrored[] = {
      {kActive, &Mevox::mActive, nullptr, true},
      {kRefLevel, nullptr, &Mevox::mRefLevelDb, false},
      {kDriveFX, nullptr, &Mevox::mDriveFXDb, true},
      {kABFX, &Mevox::mABFX, nullptr, true},
      {kLevelMatch, &Mevox::mMatchMode, nullptr, true},
      {kInverseMatch, &Mevox::mInverseMatch, nullptr, false},
      {kDeltaMonitor, &Mevox::mDeltaMonitor, nullptr, true},
      {kDisableStoreGainDiff, &Mevox::mDisableStoreGainDiff, nullptr, true},
  };
  for (const MirroredParam& entry : kMirrored)
    if (entry.id == id) return &entry;
  return nullptr;
}

double Mevox::ReadMirror(const MirroredParam& entry) {
  if (entry.intMirror) {
    this->*entry.intMirror = ParamInt(entry.id);
    return this->*entry.intMirror;
  }
  this->*entry.realMirror = ParamReal(entry.id);
  return this->*entry.realMirror;
}

void Mevox::HandleParameter(int id) {
  const bool shift = EditorShiftEdit();
  for (int k = 0; k < kNumSnapshots; ++k) {
    if (id == SnapshotSetFlagParam(k)) {
      mSnapshotSet[k] = ParamInt(id);
      SetSnapshotSlotFilled(k, mSnapshotSet[k] != 0);
      return;
    }
    if (id == SnapshotGainParam(k)) {
      mSnapshotGainDb[k] = ParamReal(id);
      return;
    }
    if (id == SnapshotDriveParam(k)) {
      mSnapshotDriveDb[k] = ParamReal(id);
      return;
    }
  }
  if (const MirroredParam* entry = FindMirroredParam(id)) {
    const int previousMatch = mMatchMode;
    const double value = ReadMirror(*entry);
    // Off, the receiver feeds its detector no more: a measurement would wait for good.
    if (id == kActive && mActive == 0 && mMeasuringLatency) StopLatencyMeasurement();
    if (id == kLevelMatch && mMatchMode != previousMatch) EnterMatchMode(previousMatch);
    if (entry->shared && shift) BroadcastLinkCommand(id, value);
    if (id == kLevelMatch) UpdateControlsForMode();
    return;
  }
  // A switch saved at 1 (automation may leave it there) is no press.
  if (mRestoringState && id >= kLinkChannelSet && id <= kBalanceGainDiff) return;
  switch (id) {
    case kMode: {
      const int role = ParamInt(kMode);
      if (role == mMode) return;
      MoveLink(role, mLinkChannel);
      UpdateControlsForMode();
      ClearMeters();
      return;
    }
    case kLinkChannel: {
      const int channel = ParamInt(kLinkChannel);
      if (channel == mLinkChannel) return;
      MoveLink(mMode, channel);
      ClearMeters();
      return;
    }
    case kLatency: {
      const int latency = ParamInt(kLatency);
      if (latency == mLatency) return;
      mLatency = latency;
      SetLatencyDelay(latency);
      ClearMeters();
      mHoldOffLength = latency;
      mHoldOffCounter = 0;
      return;
    }
    case kRMS_Mode:
    case kRMS_Window: {
      const int value = ParamInt(id);
      int& member = id == kRMS_Mode ? mMeasureMode : mRmsWindowMs;
      if (value == member) return;
      member = value;
      InitMeters();
      mPreMaxLoudness = 0.0;
      // The window's grey follows the mode, also while a measurement runs; a window change
      // leaves the greys as they are.
      if (id == kRMS_Mode) UpdateControlsForMode();
      return;
    }
    case kGainDiffStore:
      mGainDiffDb = ParamReal(id);
      // The automatic match's own store leaves the gain in force as it is.
      if (mStoringGainDiff) return;
      mGainDiff = DbToLinear(mGainDiffDb);
      if (mMatchMode == kMatchAuto) mMatchFollow.Trust(mGainDiff);
      return;
    case kPreGainDiffStore:
      mPreGainDiffDb = ParamReal(id);
      mPreGain = DbToLinear(mPreGainDiffDb);
      return;
    case kToggleTooltips:
      mShowTooltips = ParamInt(id);
      SetEditorTooltips(mShowTooltips != 0);
      return;
    case kSnapShot:
      mSnapshot = ParamInt(id);
      if (EditorButtonDown()) {
        const int i = mSnapshot;
        mGainDiffDb = mSnapshotGainDb[i];
        mGainDiff = DbToLinear(mGainDiffDb);
        mDriveFXDb = mSnapshotDriveDb[i];
        SetParamControlsAsUser(kGainDiffStore, mGainDiffDb);
        SetParamControlsAsUser(kPreGainDiffStore, mPreGainDiffDb);
        SetParamControlsAsUser(kDriveFX, mDriveFXDb);
      }
      return;
    case kLinkChannelSet:
      if (ParamInt(id) == 1) AutoLink();
      return;
    case kResetPreGainDiff:
      if (ParamInt(id) != 1) return;
      if (mLinkChannel > 0) {
        mPreGain = 1.0;
        if (!(mPreGainDiffDb == 0.0)) {
          mPreGainDiffDb = 0.0;
          SetParameterFromGUI(kPreGainDiffStore, ParamAt(kPreGainDiffStore)->NormalizeValue(0.0));
        }
        ClearMeters();
      }
      if (shift) BroadcastLinkCommand(id, 1.0);
      return;
    case kResetSenderRMSDB:
      if (ParamInt(id) != 1) return;
      ClearMeters();
      if (shift) BroadcastLinkCommand(id, 1.0);
      return;
    case kResetGainDiff:
      if (ParamInt(id) != 1) return;
      if (mLinkChannel > 0 && mMatchMode == kMatchManual) {
        mGainDiff = 1.0;
        if (!(mGainDiffDb == 0.0)) {
          mGainDiffDb = 0.0;
          SetParameterFromGUI(kGainDiffStore, ParamAt(kGainDiffStore)->NormalizeValue(0.0));
        }
      }
      if (shift) BroadcastLinkCommand(id, 1.0);
      return;
    default:
      // 31 and 34 hold a place in the host's controls and the saved state only.
      return;
  }
}

void Mevox::EnterMatchMode(int previous) {
  if (mMatchMode == kMatchAuto) mMatchFollow.Reset(mGainDiff);
  if (previous == kMatchAuto && mMatchMode == kMatchManual) {
    // The automatic match's last gain difference stays in force, stored or not, so the
    // output keeps its level; GainDiff_store shows it unless storing is off (a restore
    // brings its own).
    if (!mRestoringState && mDisableStoreGainDiff == 0 && mLinkChannel > 0) StoreGainDiff();
  } else if (previous == kMatchGainStage) {
    // Gain stage played at 1.0: the stored gain difference comes back with either match.
    mGainDiff = DbToLinear(mGainDiffDb);
  }
}

void Mevox::AutoLink() {
  StopMeasurementBeforeLeaving();
  LeaveLinkChannel();
  const LinkChannelRecord* table = LinkChannelTableEntries();
  int target = -1, role = kSender;
  for (int c = 1; c < kLinkTableSize && target < 0; ++c)
    if (table[c].mSenders.load() > 0 && table[c].mReceivers.load() <= 0) {
      target = c;
      role = kReceiver;
    }
  for (int c = 1; c < kLinkTableSize && target < 0; ++c)
    if (table[c].mSenders.load() <= 0 && table[c].mReceivers.load() <= 0) {
      target = c;
      role = kSender;
    }
  if (target < 0) {
    // Nowhere to go: stay where the instance was, so the counts match mMode and mLinkChannel.
    JoinLinkChannel();
    RefreshLinkOccupancy();
    UpdateControlsForMode();
    return;
  }
  SetParamControlsAsUser(kMode, role);
  mMode = ParamInt(kMode);
  SetParamControlsAsUser(kLinkChannel, target);
  mLinkChannel = ParamInt(kLinkChannel);
  JoinLinkChannel();
  RefreshLinkOccupancy();
  ClearMeters();
  UpdateControlsForMode();
}

void Mevox::BroadcastLinkCommand(int id, double value) {
  const int own = mLinkChannel;
  LinkChannelRecord* table = LinkChannelTableEntries();
  for (int c = 0; c < kLinkTableSize; ++c)
    if (c != own) table[c].PostCommand(id, value);
}
