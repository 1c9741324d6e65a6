// Actions the editor's action controls send straight to the parameter hook.
#include "engine/mevox.h"

void Mevox::HandleAction(int id) {
  switch (id) {
    case kActionPresetDump:
      if (EditorButtonDown() && EditorShift()) WritePresetDump(WDL_String(mDataFolder.Get()));
      return;
    case kActionMeasureLatency:
      if (mMeasuringLatency) {
        mMeasuringLatency = false;
        GrayControlsDuringMeasurement(false);
        mLatencyDetector.Cancel();
        ClearMeters();
        PushControlValue(mLatencyButton, 0.0);
      } else {
        mMeasuringLatency = true;
        GrayControlsDuringMeasurement(true);
        mLatencyDetector.Start();
        ClearMeters();
        PushControlValue(mLatencyButton, 1.0);
      }
      return;
    default:
      // The other actions (snapshots, balances, help page, dump) plug in here; -1 and
      // unused ids do nothing.
      return;
  }
}
