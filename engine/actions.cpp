// Actions the editor's action controls send straight to the parameter hook.
#include <cmath>

#include "engine/mevox.h"

namespace {
// A balance multiplies a gain by a ratio of levels. A silent signal gives 0 and a broken one
// NaN or infinity; the sender divides by the pre-FX gain and the receiver by the gain
// difference, so such a ratio leaves the gain as it was.
bool UsableRatio(double gain, double ratio) {
  const double next = gain * ratio;
  return std::isfinite(next) && next > 0.0;
}
}  // namespace

void Mevox::StopLatencyMeasurement() {
  mMeasuringLatency = false;
  GrayControlsDuringMeasurement(false);
  mLatencyDetector.Cancel();
  ClearMeters();
  PushControlValue(mLatencyButton, 0.0);
  QuietOnStop();
}

void Mevox::StopMeasurementBeforeLeaving() {
  if (mMeasuringLatency) {
    StopLatencyMeasurement();
    QuietOnLeaving();
  }
  // The last block may have asked for silence or an impulse even when the measurement ended
  // or was stopped since: no block of this instance will write this record again.
  ReleaseMeasurementRecord();
}

void Mevox::ReleaseMeasurementRecord() {
  if (mMode != kReceiver || mLinkChannel <= 0) return;
  LinkChannelRecord& record = LinkRecordFor(mLinkChannel);
  int state = record.mLinkState.load(std::memory_order_relaxed);
  if (state == kLinkSilence || state == kLinkImpulse)
    record.mLinkState.compare_exchange_strong(state, kLinkNormal, std::memory_order_relaxed);
}

void Mevox::HandleAction(int id) {
  switch (id) {
    case kActionShowHelp:
    case kActionHideHelp: {
      if (!EditorButtonDown()) return;
      if (!GetGUI()) return;
      HideControl(mHelpPageControl, id == kActionHideHelp);
      // The backgrounds lie under the page: repaint them with it.
      RepaintControl(mSenderBackground);
      RepaintControl(mReceiverBackground);
      return;
    }
    case kActionPresetDump:
      if (EditorButtonDown() && EditorShift()) WritePresetDump(WDL_String(mDataFolder.Get()));
      return;
    case kActionMeasureLatency:
      if (mMeasuringLatency) {
        StopLatencyMeasurement();
      } else {
        mMeasuringLatency = true;
        GrayControlsDuringMeasurement(true);
        // An impulse of a measurement stopped before it came back is no impulse of this one:
        // the first waits until it can no longer come.
        mLatencyDetector.Start(QuietOnStart());
        ClearMeters();
        PushControlValue(mLatencyButton, 1.0);
      }
      return;
    case kActionClearSnapshot:
    case kActionStoreSnapshot: {
      if (!EditorButtonDown()) return;
      const int i = mSnapshot;
      const bool store = id == kActionStoreSnapshot;
      mSnapshotSet[i] = store ? 1 : 0;
      mSnapshotGainDb[i] = store ? mGainDiffDb : 0.0;
      mSnapshotDriveDb[i] = store ? mDriveFXDb : 0.0;
      const int params[3] = {SnapshotSetFlagParam(i), SnapshotGainParam(i), SnapshotDriveParam(i)};
      const double values[3] = {static_cast<double>(mSnapshotSet[i]), mSnapshotGainDb[i],
                                mSnapshotDriveDb[i]};
      for (int k = 0; k < 3; ++k)
        SetParameterFromGUI(params[k], ParamAt(params[k])->NormalizeValue(values[k]));
      SetSnapshotSlotFilled(i, store);
      return;
    }
    case kActionBalancePre:
      if (mLinkChannel > 0) {
        const double ratio = EditorControl() ? mPreDiff : mPreMaxDiff;
        if (UsableRatio(mPreGain, ratio)) {
          mPreGain *= ratio;
          const double db = LinearToDb(mPreGain);
          if (!(mPreGainDiffDb == db)) {
            mPreGainDiffDb = db;
            SetParameterFromGUI(kPreGainDiffStore, ParamAt(kPreGainDiffStore)->NormalizeValue(db));
          }
        }
        ClearMeters();
      }
      if (EditorShiftEdit()) BroadcastLinkCommand(id, 1.0);
      return;
    case kActionBalancePost:
      if (mLinkChannel > 0 && mMatchMode == kMatchManual && UsableRatio(mGainDiff, mPostDiff)) {
        mGainDiff *= mPostDiff;
        const double db = LinearToDb(mGainDiff);
        if (!(mGainDiffDb == db)) {
          mGainDiffDb = db;
          SetParameterFromGUI(kGainDiffStore, ParamAt(kGainDiffStore)->NormalizeValue(db));
        }
      }
      if (EditorShiftEdit()) BroadcastLinkCommand(id, 1.0);
      return;
    default:
      // The parameter dump plugs in here; -1 and unused ids do nothing.
      return;
  }
}
