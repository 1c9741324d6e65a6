// The 35 parameters: names, kinds, ranges, defaults, units, shapes and value texts.
#include <cstdio>

#include "engine/mevox.h"

namespace {
void InitOffOn(IParam* param, const char* name) {
  param->InitChoice(name, 0, 2, "", "");
  param->AddValueText(0, "off");
  param->AddValueText(1, "on");
}
}  // namespace

void Mevox::DeclareParameter(int id) {
  IParam* param = ParamAt(id);
  if (!param) return;
  for (int k = 0; k < kNumSnapshots; ++k) {
    char name[32];
    if (id == SnapshotSetFlagParam(k)) {
      std::snprintf(name, sizeof name, "%s%d", "StoreSetFlag", k);
      param->InitInteger(name, mSnapshotSet[k], 0, 1, "", "");
      return;
    }
    if (id == SnapshotGainParam(k)) {
      std::snprintf(name, sizeof name, "%s%d", "StorePostGain", k);
      param->InitReal(name, mSnapshotGainDb[k], kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      return;
    }
    if (id == SnapshotDriveParam(k)) {
      std::snprintf(name, sizeof name, "%s%d", "StoreDrive", k);
      param->InitReal(name, mSnapshotDriveDb[k], -24.0, 24.0, 0.1, "dB", "", 1.0);
      return;
    }
  }
  switch (id) {
    case kMode:
      param->InitChoice("Plugin Mode", mMode, kNumLinkRoles, "", "");
      for (int i = 0; i < kNumLinkRoles; ++i) param->AddValueText(i, PluginModeText(i));
      break;
    case kLinkChannel:
      param->InitInteger("Link", mLinkChannel, 0, kLinkTableSize - 1, "", "");
      break;
    case kLatency:
      // The unit reads "ms" though the value counts samples; the field's tooltip says so.
      param->InitInteger("Latency", mLatency, 0, kMaxDelaySamples, "ms", "");
      param->SetCurve(2.5);
      break;
    case kRMS_Mode:
      param->InitChoice("Measure Mode", mMeasureMode, kNumMeasureModes, "", "");
      for (int i = 0; i < kNumMeasureModes; ++i) param->AddValueText(i, MeasureModeText(i));
      break;
    case kRMS_Window:
      param->InitInteger("RMS Window", mRmsWindowMs, 10, 10000, "ms", "");
      param->SetCurve(2.5);
      break;
    case kActive: param->InitInteger("Active", mActive, 0, 1, "", ""); break;
    case kRefLevel:
      param->InitReal("RefLevel", mRefLevelDb, -48.0, 0.0, 0.1, "dB", "", 1.0);
      break;
    case kDriveFX:
      param->InitReal("DriveFX", mDriveFXDb, -24.0, 24.0, 0.1, "dB", "", 1.0);
      break;
    case kABFX: param->InitInteger("ABFX", mABFX, 0, 1, "", ""); break;
    case kLevelMatch: param->InitInteger("Match Mode", mMatchMode, 0, 2, "", ""); break;
    case kInverseMatch: param->InitInteger("InverseMatch", mInverseMatch, 0, 1, "", ""); break;
    case kGainDiffStore:
      param->InitReal("GainDiff_store", mGainDiffDb, kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      break;
    case kPreGainDiffStore:
      param->InitReal("PreGainDiff_store", mPreGainDiffDb, kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      break;
    case kDeltaMonitor: param->InitInteger("Delta Monitor", mDeltaMonitor, 0, 1, "", ""); break;
    case kToggleTooltips:
      param->InitInteger("Toggle Tooltips", mShowTooltips, 0, 1, "", "");
      break;
    case kSnapShot: param->InitInteger("SnapShot", mSnapshot, 0, 3, "", ""); break;
    case kDisableStoreGainDiff:
      param->InitInteger("Disable Storage GainDiff", mDisableStoreGainDiff, 0, 1, "", "");
      break;
    case kLinkChannelSet: InitOffOn(param, "LinkChannel_Set"); break;
    case kResetPreGainDiff: InitOffOn(param, "ResetPreGainDiff"); break;
    case kBalancePreGainDiff: InitOffOn(param, "BalancePreGainDiff"); break;
    case kResetSenderRMSDB: InitOffOn(param, "ResetSenderRMSDB"); break;
    case kResetGainDiff: InitOffOn(param, "ResetGainDiff"); break;
    case kBalanceGainDiff: InitOffOn(param, "BalanceGainDiff"); break;
    default: break;
  }
}
