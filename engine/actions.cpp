// Actions the editor's action controls send straight to the parameter hook.
#include "engine/mevox.h"

void Mevox::HandleAction(int id) {
  switch (id) {
    case kActionMeasureLatency:
      if (mMeasuringLatency) {
        mMeasuringLatency = false;
        GrayControlsDuringMeasurement(false);
        mLatencyDetector.Cancel();
        ClearMeters();
        PushControlValue(mLatencyButton, 0.0);
        // The sender may still send the impulse asked for: the receiver mutes until that
        // has passed, and fades in again as after a completed measurement.
        mWithdrawPending = true;
        mFadeCounter = mFadeLength;
      } else {
        mMeasuringLatency = true;
        mWithdrawPending = false;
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
