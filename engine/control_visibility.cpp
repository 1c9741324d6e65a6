// What of the one layout the user sees and can use: the role's view, the greys that the
// measure and match modes call for, and the greys of a running latency measurement.
#include "engine/mevox.h"

namespace {
// The controls of the receiver's view that are addressed by parameter.
constexpr int kReceiverParams[] = {kLatency,        kRMS_Mode,         kRMS_Window,
                                   kActive,         kRefLevel,         kDriveFX,
                                   kABFX,           kLevelMatch,       kInverseMatch,
                                   kSnapShot,       kResetPreGainDiff, kResetSenderRMSDB,
                                   kResetGainDiff,  kDeltaMonitor,     kDisableStoreGainDiff};
}  // namespace

void Mevox::UpdateControlsForMode() {
  if (!GetGUI()) return;
  const bool sender = mMode == kSender;
  HideControl(mSenderBackground, !sender);
  HideControl(mReceiverBackground, sender);
  HideControl(mSenderLed, !sender);
  HideControl(mReceiverLed, sender);
  HideControl(mLatencyButton, sender);
  for (int id : kReceiverParams) HideParamControls(id, sender);
  HideControl(mClearSnapshotButton, sender);
  HideControl(mStoreSnapshotButton, sender);
  for (int index : mDisplayControls) HideControl(index, sender);
  HideControl(mBalancePreButton, sender);
  HideControl(mBalancePostButton, sender);
  HideControl(mShowHelpArea, !sender);

  if (!sender) GreyControlsForModes();
  HideControl(mHelpPageControl, true);
  RefreshParamControls();
}

void Mevox::GreyControlsForModes() {
  // From the modes alone, also while a measurement runs; its end applies them again.
  const bool windowed = mMeasureMode == kRmsSummed || mMeasureMode == kRmsAveraged;
  GreyParamControls(kRMS_Window, !windowed);
  GreyParamControls(kInverseMatch, mMatchMode == kMatchGainStage);
}

void Mevox::GrayControlsDuringMeasurement(bool measuring) {
  if (!GetGUI()) return;
  for (int id : {kMode, kLinkChannel, kLinkChannelSet, kLatency, kRMS_Mode, kRMS_Window,
                 kRefLevel, kDriveFX, kABFX, kLevelMatch, kInverseMatch, kActive, kSnapShot})
    GreyParamControls(id, measuring);
  GreyControl(mClearSnapshotButton, measuring);
  GreyControl(mStoreSnapshotButton, measuring);
  for (int index : mDisplayControls) GreyControl(index, measuring);
  for (int id : {kResetGainDiff, kResetSenderRMSDB, kResetPreGainDiff})
    GreyParamControls(id, measuring);
  GreyControl(mBalancePreButton, measuring);
  GreyControl(mBalancePostButton, measuring);
  for (int id : {kDisableStoreGainDiff, kDeltaMonitor}) GreyParamControls(id, measuring);
  if (!measuring && mMode == kReceiver) GreyControlsForModes();
}
