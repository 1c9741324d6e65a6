// The once-a-second tail of every block: a linked receiver applies the pending command of its
// channel, lets the stored gain difference follow the measured one and writes its six level
// displays; every other instance shows "----". [audio], mStateLock held.
#include <cmath>
#include <cstdio>

#include "engine/display_format.h"
#include "engine/editor_layout.h"
#include "engine/mevox.h"
#include "kit/igraphics_types.h"

namespace {
constexpr char kNoReading[] = "----";
}  // namespace

void Mevox::PeriodicSection(int frames, bool linked) {
  const int count = mDisplayCounter + frames;
  if (count < mDisplayInterval) {
    mDisplayCounter = count;
    return;
  }
  // The samples beyond the interval are dropped, not carried over.
  mDisplayCounter = 0;
  if (!linked || mLinkChannel <= 0) {
    ShowNoDisplays();
    return;
  }
  ApplyLinkCommand();
  FollowAutoMatch();
  // The receiver wrote bypass at the start of this block because its Active is off.
  if (LinkRecordFor(mLinkChannel).mLinkState.load(std::memory_order_relaxed) == kLinkBypass) {
    ShowNoDisplays();
    return;
  }
  UpdateDisplays();
}

void Mevox::ApplyLinkCommand() {
  LinkChannelRecord& record = LinkRecordFor(mLinkChannel);
  const LinkCommand command = record.ReadCommand();
  switch (command.id) {
    case kActive:
    case kDriveFX:
    case kABFX:
    case kLevelMatch:
    case kDeltaMonitor:
    case kDisableStoreGainDiff:
      // Through the controls as the user's edit: the host is told and the parameter hook
      // runs; the mirror then follows the parameter as it now stands.
      SetParamControlsAsUser(command.id, command.value);
      ReadMirror(*FindMirroredParam(command.id));
      break;
    case kResetPreGainDiff:
      mPreGain = 1.0;
      if (!(mPreGainDiffDb == 0.0)) {
        mPreGainDiffDb = 0.0;
        SetParameterFromGUI(kPreGainDiffStore, ParamAt(kPreGainDiffStore)->NormalizeValue(0.0));
      }
      ClearMeters();
      break;
    case kResetSenderRMSDB: ClearMeters(); break;
    case kResetGainDiff:
      if (mMatchMode != kMatchManual) break;
      mGainDiff = 1.0;
      if (!(mGainDiffDb == 0.0)) {
        mGainDiffDb = 0.0;
        SetParameterFromGUI(kGainDiffStore, ParamAt(kGainDiffStore)->NormalizeValue(0.0));
      }
      break;
    case kActionBalancePre: {
      // Always the maximum: the other instance's Control key does not travel with the post.
      // A ratio that would zero or break the gain leaves it, as the local balance does.
      const double next = mPreGain * mPreMaxDiff;
      if (std::isfinite(next) && next > 0.0) {
        mPreGain = next;
        const double db = LinearToDb(mPreGain);
        if (!(mPreGainDiffDb == db)) {
          mPreGainDiffDb = db;
          SetParameterFromGUI(kPreGainDiffStore, ParamAt(kPreGainDiffStore)->NormalizeValue(db));
        }
      }
      ClearMeters();
      break;
    }
    case kActionBalancePost: {
      if (mMatchMode != kMatchManual) break;
      const double next = mGainDiff * mPostDiff;
      if (!(std::isfinite(next) && next > 0.0)) break;
      mGainDiff = next;
      const double db = LinearToDb(mGainDiff);
      if (!(mGainDiffDb == db)) {
        mGainDiffDb = db;
        SetParameterFromGUI(kGainDiffStore, ParamAt(kGainDiffStore)->NormalizeValue(db));
      }
      break;
    }
    default: break;  // none pending, or an id that is never posted
  }
  // Only the command read is cleared: a post that arrived meanwhile waits for the next section.
  record.ClearCommand(command);
}

void Mevox::FollowAutoMatch() {
  if (mDisableStoreGainDiff != 0 || mLinkChannel <= 0 || mMatchMode != kMatchAuto) return;
  StoreGainDiff();
}

void Mevox::StoreGainDiff() {
  const double db = LinearToDb(mGainDiff);
  if (mGainDiffDb == db) return;
  mGainDiffDb = db;
  mStoringGainDiff = true;
  SetParameterFromGUI(kGainDiffStore, ParamAt(kGainDiffStore)->NormalizeValue(db));
  mStoringGainDiff = false;
}

void Mevox::UpdateDisplays() {
  char text[kNumDisplays][16];
  // Pre-FX pair.
  FormatDisplayDb(RoundDb(mPreDiff), true, false, text[0], sizeof text[0]);
  if (mPreLoudness < kSilenceLevel) std::snprintf(text[0], sizeof text[0], "%s", kNoReading);
  FormatDisplayDb(RoundDb(mPreGain), false, true, text[1], sizeof text[1]);

  // Pre-FX levels, read lower in the K-weighted modes.
  const double offset = IsEbuMode(mMeasureMode) ? -kEbuDisplayOffsetDb : 0.0;
  double current = RoundLevelDb(mPreLoudness * mDrive);
  double maximum = RoundLevelDb(mPreMaxLoudness * mDrive);
  if (offset != 0.0) {
    current += offset;
    maximum += offset;
  }
  FormatDisplayDb(current, true, false, text[2], sizeof text[2]);
  FormatDisplayDb(maximum, false, false, text[3], sizeof text[3]);

  // Post-FX pair.
  double postDiff;
  if (mMatchMode == kMatchGainStage) {
    postDiff = 0.0;
    std::snprintf(text[4], sizeof text[4], "%s", "0.0");
    FormatDisplayDb(LinearToDb(mDrive / mPreGain), false, true, text[5], sizeof text[5]);
  } else {
    postDiff = RoundDb(mPostDiff);
    FormatDisplayDb(postDiff, true, false, text[4], sizeof text[4]);
    FormatDisplayDb(RoundDb(mGainDiff), false, true, text[5], sizeof text[5]);
  }
  if (mPreLoudness < kSilenceLevel || mPostLoudness < kSilenceLevel)
    std::snprintf(text[4], sizeof text[4], "%s", kNoReading);

  const bool red = std::fabs(postDiff) >= 3.0 && mPreLoudness > kSilenceLevel &&
                   mPostLoudness > kSilenceLevel;
  IText style = DisplayTextStyle();
  style.mTextColor = red ? DisplayRed() : DisplayGrey();

  for (int slot = 0; slot < kNumDisplays; ++slot) {
    // Restyled and marked every time, whether or not the text changes.
    if (slot >= 4) SetDisplayStyle(slot, style);
    WriteDisplayText(slot, text[slot]);
  }
}

void Mevox::ShowNoDisplays() {
  for (int slot = 0; slot < kNumDisplays; ++slot) WriteDisplayText(slot, kNoReading);
}
