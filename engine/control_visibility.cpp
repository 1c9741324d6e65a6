// What of the one layout the user sees and can use: the role's view, the greys that the
// measure and match modes call for, and the greys of a running latency measurement.
#include "engine/mevox.h"
#include "kit/igraphics.h"

namespace {
// The controls of the receiver's view that are addressed by parameter.
constexpr int kReceiverParams[] = {kLatency,        kRMS_Mode,         kRMS_Window,
                                   kActive,         kRefLevel,         kDriveFX,
                                   kABFX,           kLevelMatch,       kInverseMatch,
                                   kSnapShot,       kResetPreGainDiff, kResetSenderRMSDB,
                                   kResetGainDiff,  kDeltaMonitor,     kDisableStoreGainDiff};
}  // namespace

void Mevox::UpdateControlsForMode() {
  IGraphics* g = GetGUI();
  if (!g) return;
  const bool sender = mMode == kSender;
  g->HideControl(mSenderBackground, !sender);
  g->HideControl(mReceiverBackground, sender);
  g->HideControl(mSenderLed, !sender);
  g->HideControl(mReceiverLed, sender);
  g->HideControl(mLatencyButton, sender);
  for (int id : kReceiverParams) g->HideControlsOfParameter(id, sender);
  g->HideControl(mClearSnapshotButton, sender);
  g->HideControl(mStoreSnapshotButton, sender);
  for (int index : mDisplayControls) g->HideControl(index, sender);
  g->HideControl(mBalancePreButton, sender);
  g->HideControl(mBalancePostButton, sender);
  g->HideControl(mShowHelpArea, !sender);

  if (!sender) {
    const bool windowed = mMeasureMode == kRmsSummed || mMeasureMode == kRmsAveraged;
    g->GreyControlsOfParameter(kRMS_Window, !windowed);
    g->GreyControlsOfParameter(kInverseMatch, mMatchMode == kMatchGainStage);
  }
  g->HideControl(mHelpPageControl, true);
  RefreshParamControls();
}

void Mevox::GrayControlsDuringMeasurement(bool measuring) {
  IGraphics* g = GetGUI();
  if (!g) return;
  for (int id : {kMode, kLinkChannel, kLinkChannelSet, kLatency, kRMS_Mode, kRMS_Window,
                 kRefLevel, kDriveFX, kABFX, kLevelMatch, kInverseMatch, kActive, kSnapShot})
    g->GreyControlsOfParameter(id, measuring);
  g->GreyControl(mClearSnapshotButton, measuring);
  g->GreyControl(mStoreSnapshotButton, measuring);
  for (int index : mDisplayControls) g->GreyControl(index, measuring);
  for (int id : {kResetGainDiff, kResetSenderRMSDB, kResetPreGainDiff})
    g->GreyControlsOfParameter(id, measuring);
  g->GreyControl(mBalancePreButton, measuring);
  g->GreyControl(mBalancePostButton, measuring);
  for (int id : {kDisableStoreGainDiff, kDeltaMonitor}) g->GreyControlsOfParameter(id, measuring);
}
