// The 35 parameters: names, kinds, ranges, defaults, units, shapes and value texts.
#include "engine/mevox.h"

namespace {
// Declares a two-value switch that starts at "off" whatever the members hold. OnParameterChange's
// handler acts on a switch only when it reads 1, so a default of 1 would look like a press.
void InitOffOn(IParam* param, const char* name) {
  param->InitChoice(name, 0, 2, "", "");
  param->AddValueText(0, "off");
  param->AddValueText(1, "on");
}
}  // namespace

// Each default except the switches' is read from the matching member, so the members must hold
// their initial values before this runs. A null parameter is skipped.
void Mevox::DeclareParameter(int id) {
  IParam* param = ParamAt(id);
  if (!param) return;
  // Snapshot ids are computed, three per slot, so they are matched here and not in the switch: k =
  // 2 gives 19, 20 and 21.
  for (int k = 0; k < kNumSnapshots; ++k) {
    if (id == SnapshotSetFlagParam(k)) {
      param->InitInteger(kParamNames[id], mSnapshotSet[k], 0, 1, "", "");
      return;
    }
    if (id == SnapshotGainParam(k)) {
      // Same range as GainDiff_store, because recalling a snapshot copies this value there; the
      // drive below pairs with DriveFX likewise.
      param->InitReal(kParamNames[id], mSnapshotGainDb[k], kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      return;
    }
    if (id == SnapshotDriveParam(k)) {
      param->InitReal(kParamNames[id], mSnapshotDriveDb[k], -24.0, 24.0, 0.1, "dB", "", 1.0);
      return;
    }
  }
  switch (id) {
    case kMode:
      param->InitChoice(kParamNames[id], mMode, kNumLinkRoles, "", "");
      // The text index is the stored value, so it must follow LinkRole: 0 reads "Sender", 1
      // "Receiver".
      for (int i = 0; i < kNumLinkRoles; ++i) param->AddValueText(i, PluginModeText(i));
      break;
    case kLinkChannel:
      // The top value is the last index of the link table. Channel 0 can be chosen by hand, but
      // AutoLink searches from 1 and the gain resets need a channel above 0.
      param->InitInteger(kParamNames[id], mLinkChannel, 0, kLinkTableSize - 1, "", "");
      break;
    case kLatency:
      // The unit reads "ms" though the value counts samples; the field's tooltip says so.
      param->InitInteger(kParamNames[id], mLatency, 0, kMaxDelaySamples, "ms", "");
      param->SetCurve(2.5);
      break;
    case kRMS_Mode:
      param->InitChoice(kParamNames[id], mMeasureMode, kNumMeasureModes, "", "");
      for (int i = 0; i < kNumMeasureModes; ++i) param->AddValueText(i, MeasureModeText(i));
      break;
    case kRMS_Window:
      param->InitInteger(kParamNames[id], mRmsWindowMs, 10, 10000, "ms", "");
      param->SetCurve(2.5);
      break;
    case kActive: param->InitInteger(kParamNames[id], mActive, 0, 1, "", ""); break;
    case kRefLevel:
      param->InitReal(kParamNames[id], mRefLevelDb, -48.0, 0.0, 0.1, "dB", "", 1.0);
      break;
    case kDriveFX:
      param->InitReal(kParamNames[id], mDriveFXDb, -24.0, 24.0, 0.1, "dB", "", 1.0);
      break;
    case kABFX: param->InitInteger(kParamNames[id], mABFX, 0, 1, "", ""); break;
    // The bounds span MatchMode, 0 manual to 2 gain stage; ParamInt clamps to them.
    case kLevelMatch: param->InitInteger(kParamNames[id], mMatchMode, 0, 2, "", ""); break;
    case kInverseMatch: param->InitInteger(kParamNames[id], mInverseMatch, 0, 1, "", ""); break;
    case kGainDiffStore:
      param->InitReal(kParamNames[id], mGainDiffDb, kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      break;
    case kPreGainDiffStore:
      param->InitReal(kParamNames[id], mPreGainDiffDb, kMinDb, kMaxDb, 0.1, "dB", "", 1.0);
      break;
    case kDeltaMonitor: param->InitInteger(kParamNames[id], mDeltaMonitor, 0, 1, "", ""); break;
    case kToggleTooltips: param->InitInteger(kParamNames[id], mShowTooltips, 0, 1, "", ""); break;
    // The value indexes the snapshot arrays directly, so the maximum must stay kNumSnapshots - 1.
    case kSnapShot: param->InitInteger(kParamNames[id], mSnapshot, 0, 3, "", ""); break;
    case kDisableStoreGainDiff:
      param->InitInteger(kParamNames[id], mDisableStoreGainDiff, 0, 1, "", "");
      break;
    case kLinkChannelSet: InitOffOn(param, kParamNames[id]); break;
    case kResetPreGainDiff: InitOffOn(param, kParamNames[id]); break;
    case kBalancePreGainDiff: InitOffOn(param, kParamNames[id]); break;
    case kResetSenderRMSDB: InitOffOn(param, kParamNames[id]); break;
    case kResetGainDiff: InitOffOn(param, kParamNames[id]); break;
    case kBalanceGainDiff: InitOffOn(param, kParamNames[id]); break;
    default: break;
  }
}
