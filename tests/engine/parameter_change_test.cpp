#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

class ParameterChange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  Mevox& Add() {
    mPlugs.push_back(MakeInstance(512, 2, 48000.0));
    return *mPlugs.back();
  }
  std::vector<MevoxPtr> mPlugs;
};

TEST_F(ParameterChange, UnchangedValuesOfTheGuardedCasesChangeNothing) {
  Mevox& plug = Add();
  Internals(plug).mPreMaxLoudness = 0.5;
  Internals(plug).mHoldOffCounter = 9;
  Internals(plug).mPostMeter.mCount = 77;
  const int senders = LinkRecordFor(1).mSenders.load();
  for (int id : {kMode, kLinkChannel, kLatency, kRMS_Mode, kRMS_Window}) {
    SCOPED_TRACE(id);
    Automate(plug, id, plug.ParamAt(id)->Value());
    EXPECT_EQ(plug.PreMaxLoudness(), 0.5);
    EXPECT_EQ(Internals(plug).mHoldOffCounter, 9);
    EXPECT_EQ(Internals(plug).mPostMeter.mCount, 77);
    EXPECT_EQ(LinkRecordFor(1).mSenders.load(), senders);
  }
}

TEST_F(ParameterChange, MovingChannelAndRoleKeepsTheCountsTrue) {
  Mevox& plug = Add();
  Automate(plug, kLinkChannel, 3);
  Internals(plug).mPostMeter.mCount = 5;
  Automate(plug, kLinkChannel, 5);
  EXPECT_EQ(LinkRecordFor(3).mSenders.load(), 0);
  EXPECT_EQ(LinkRecordFor(5).mSenders.load(), 1);
  EXPECT_TRUE(plug.HasSender(5));
  EXPECT_FALSE(plug.HasSender(3));
  EXPECT_EQ(Internals(plug).mPostMeter.mCount, 0);

  Automate(plug, kMode, kReceiver);
  EXPECT_EQ(plug.Mode(), kReceiver);
  EXPECT_EQ(LinkRecordFor(5).mSenders.load(), 0);
  EXPECT_EQ(LinkRecordFor(5).mReceivers.load(), 1);
  // A restored fraction truncates: 0.7 reads as Sender.
  plug.ParamAt(kMode)->SetPlain(0.7, false);
  plug.OnParameterChange(kMode);
  EXPECT_EQ(plug.Mode(), kSender);
}

TEST_F(ParameterChange, LatencySetsDelayLinesHoldOffAndClearsMeters) {
  Mevox& plug = Add();
  Internals(plug).mPreMaxLoudness = 0.5;
  Automate(plug, kLatency, 1234);
  EXPECT_EQ(plug.Latency(), 1234);
  EXPECT_EQ(Internals(plug).mDelayLine[0].mLength, 1234);
  EXPECT_EQ(Internals(plug).mDelayLine[1].mLength, 1234);
  EXPECT_EQ(Internals(plug).mHoldOffLength, 1234);
  EXPECT_EQ(Internals(plug).mHoldOffCounter, 0);
  EXPECT_EQ(plug.PreMaxLoudness(), 0.0);
}

TEST_F(ParameterChange, MeterSettingsReinitialiseBothMeters) {
  Mevox& plug = Add();
  Automate(plug, kRMS_Mode, kRmsAveraged);
  Automate(plug, kRMS_Window, 500);
  EXPECT_EQ(Internals(plug).mPreMeter.mWindowLength, 24000);
  EXPECT_EQ(Internals(plug).mPostMeter.mWindowLength, 24000);
  Automate(plug, kRMS_Mode, kEbuR128ML);
  EXPECT_EQ(Internals(plug).mPostMeter.mWindowLength, 19200);  // 400 ms whatever the window
}

// The changes that clear both meters, and those that set them up again for a new measure mode
// or window: these also zero the pre-FX maximum; a new measure mode brings the view to the
// values in force (a restored window reaches its field with the restore's own refresh).
TEST_F(ParameterChange, RoleResetAndMeterSettingsClearTheMeters) {
  struct Case {
    int id;
    double value;
    bool refreshesView;
  } cases[] = {{kMode, kSender, false},
               {kResetPreGainDiff, 1, false},
               {kRMS_Mode, kRmsAveraged, true},
               {kRMS_Window, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    mPlugs.clear();
    Add();
    Mevox& plug = Add();
    ASSERT_EQ(plug.Mode(), kReceiver);
    Internals(plug).mPreMaxLoudness = 0.5;
    Internals(plug).mPreMeter.mCount = 5;
    Internals(plug).mPostMeter.mCount = 7;
    // Set as a restore sets it, so only the hook can bring the controls along.
    plug.ParamAt(c.id)->mPlainValue = c.value;
    plug.OnParameterChange(c.id);
    EXPECT_EQ(plug.PreMaxLoudness(), 0.0);
    EXPECT_EQ(Internals(plug).mPreMeter.mCount, 0);
    EXPECT_EQ(Internals(plug).mPostMeter.mCount, 0);
    if (!c.refreshesView) continue;
    const double shown = plug.ParamAt(c.id)->GetNormalized();
    IGraphics* gui = plug.GetGUI();
    for (IControl* control : gui->mControlList) {
      if (control->mBoundParam == c.id) {
        EXPECT_EQ(control->mNormValue.Load(), shown);
      }
      if (control->mBoundParam == kRMS_Window) {
        EXPECT_EQ(control->IsDimmed(), plug.MeasureMode() != kRmsAveraged);
      }
    }
  }
}

TEST_F(ParameterChange, StoredGainsConvertAtTheFloor) {
  Mevox& plug = Add();
  Automate(plug, kGainDiffStore, -144.0);
  EXPECT_EQ(plug.GainDiff(), 0.0);
  Automate(plug, kGainDiffStore, -143.9);
  EXPECT_EQ(plug.GainDiff(), std::exp(-143.9 * 0.11512925464970228));
  Automate(plug, kPreGainDiffStore, 6.0);
  EXPECT_EQ(plug.PreGain(), DbToLinear(6.0));
  EXPECT_EQ(plug.PreGainDiffDb(), 6.0);
}

TEST_F(ParameterChange, SnapshotSelectionRecallsOnlyWithAButtonDown) {
  Mevox& plug = Add();
  Automate(plug, kStorePostGain0 + 6, 4.5);  // snapshot 2's gain
  Automate(plug, kStoreDrive0 + 6, -3.0);
  Automate(plug, kSnapShot, 2);
  EXPECT_EQ(plug.Snapshot(), 2);
  EXPECT_EQ(plug.SnapshotGainDb(2), 4.5);
  EXPECT_EQ(plug.GainDiffDb(), 0.0);  // no button down: nothing recalled
  Automate(plug, kStoreSetFlag0 + 9, 1);
  EXPECT_EQ(plug.SnapshotSet(3), 1);
}

TEST_F(ParameterChange, ResetsActOnlyOnPressAndWhereTheyApply) {
  Mevox& plug = Add();
  Automate(plug, kPreGainDiffStore, 6.0);
  Automate(plug, kResetPreGainDiff, 0);  // the release does nothing
  EXPECT_EQ(plug.PreGainDiffDb(), 6.0);
  Automate(plug, kResetPreGainDiff, 1);
  EXPECT_EQ(plug.PreGain(), 1.0);
  EXPECT_EQ(plug.PreGainDiffDb(), 0.0);
  EXPECT_EQ(plug.ParamAt(kPreGainDiffStore)->Value(), 0.0);

  // In automatic match the gain-difference reset changes nothing locally.
  Automate(plug, kGainDiffStore, 3.0);
  Automate(plug, kResetGainDiff, 1);
  EXPECT_EQ(plug.GainDiffDb(), 3.0);
  Automate(plug, kLevelMatch, kMatchManual);
  Automate(plug, kResetGainDiff, 1);
  EXPECT_EQ(plug.GainDiffDb(), 0.0);
  EXPECT_EQ(plug.GainDiff(), 1.0);
  EXPECT_EQ(plug.ParamAt(kGainDiffStore)->Value(), 0.0);

  // On channel 0 the pre-FX reset touches nothing.
  Automate(plug, kPreGainDiffStore, 2.0);
  Automate(plug, kLinkChannel, 0);
  Internals(plug).mPreMaxLoudness = 0.25;
  Automate(plug, kResetPreGainDiff, 1);
  EXPECT_EQ(plug.PreGainDiffDb(), 2.0);
  EXPECT_EQ(plug.PreMaxLoudness(), 0.25);
  Automate(plug, kResetSenderRMSDB, 1);  // the meter reset acts on any channel
  EXPECT_EQ(plug.PreMaxLoudness(), 0.0);
}

TEST_F(ParameterChange, AutoLinkJoinsTheLowestLoneSenderElseAnEmptyChannel) {
  Mevox& s1 = Add();  // sender 1
  Add();              // receiver 1
  Mevox& s2 = Add();  // sender 2
  Mevox& r2 = Add();  // receiver 2
  Automate(s2, kLinkChannel, 4);  // channel 2 keeps a lone receiver, 4 a lone sender
  (void)r2;
  Automate(s2, kLinkChannelSet, 1);
  // Lowest channel with a sender and no receiver, once s2 has left 4: none; so the
  // lowest empty channel.
  EXPECT_EQ(s2.Mode(), kSender);
  EXPECT_EQ(s2.LinkChannel(), 3);
  EXPECT_EQ(s2.ParamAt(kLinkChannel)->Value(), 3);
  EXPECT_EQ(LinkRecordFor(4).mSenders.load(), 0);

  // A lone sender on channel 3 now: the next auto link of a sender elsewhere pairs with it.
  Automate(s1, kLinkChannelSet, 1);
  EXPECT_EQ(s1.Mode(), kReceiver);
  EXPECT_EQ(s1.LinkChannel(), 3);
  EXPECT_EQ(s1.ParamAt(kMode)->Value(), kReceiver);
  EXPECT_EQ(LinkRecordFor(3).mReceivers.load(), 1);
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 0);
  Automate(s1, kLinkChannelSet, 0);  // the release does nothing
  EXPECT_EQ(s1.LinkChannel(), 3);
}

TEST_F(ParameterChange, AutoLinkWithNowhereToGoStaysOnItsChannel) {
  Mevox& plug = Add();
  for (int c = 1; c < kLinkTableSize; ++c) LinkRecordFor(c).mReceivers.fetch_add(1);
  Automate(plug, kLinkChannelSet, 1);
  EXPECT_EQ(plug.LinkChannel(), 1);
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 1);
  for (int c = 1; c < kLinkTableSize; ++c) LinkRecordFor(c).mReceivers.fetch_sub(1);
}

TEST_F(ParameterChange, OutOfRangeValuesNeverReachAnIndex) {
  Mevox& plug = Add();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  plug.ParamAt(kSnapShot)->mPlainValue = nan;
  plug.OnParameterChange(kSnapShot);
  EXPECT_EQ(plug.Snapshot(), 0);
  plug.ParamAt(kLinkChannel)->mPlainValue = 1e9;
  plug.OnParameterChange(kLinkChannel);
  EXPECT_EQ(plug.LinkChannel(), 256);
  plug.ParamAt(kMode)->mPlainValue = -5;
  plug.OnParameterChange(kMode);
  EXPECT_EQ(plug.Mode(), kSender);
}

TEST_F(ParameterChange, UnusedIdsOnlyLockAndUnlock) {
  Mevox& plug = Add();
  for (int id : {-1, 31, 34, 35, 37, 45, 1000}) plug.OnParameterChange(id);
  EXPECT_FALSE(Internals(plug).mInParameterChange);
  EXPECT_TRUE(plug.mStateLock.try_lock());
  plug.mStateLock.unlock();
}

TEST_F(ParameterChange, BroadcastPostsToEveryOtherRecord) {
  Mevox& plug = Add();
  Internals(plug).BroadcastLinkCommand(kDriveFX, 2.5);
  EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
  for (int c : {0, 2, 256}) {
    const LinkCommand command = LinkRecordFor(c).ReadCommand();
    EXPECT_EQ(command.id, kDriveFX);
    EXPECT_EQ(command.value, 2.5);
    LinkRecordFor(c).ClearCommand(command);
  }
  for (int c = 0; c < kLinkTableSize; ++c) LinkRecordFor(c).ClearCommand(LinkRecordFor(c).ReadCommand());
}

}  // namespace

namespace {

void ClearAllCommands() {
  for (int c = 0; c < kLinkTableSize; ++c)
    LinkRecordFor(c).ClearCommand(LinkRecordFor(c).ReadCommand());
}

// A control whose press makes one change as a bound control's press makes it.
class PressProbe : public IControl {
 public:
  explicit PressProbe(IPlugBase* plug) : IControl(plug, IRECT(0, 600, 10, 610)) {}
  void HandlePress(int, int, const IMouseMod*) override {
    mOwnerPlug->SetParameterFromGUI(mId, mOwnerPlug->ParamAt(mId)->NormalizeValue(mValue));
  }
  void HandleWheel(int x, int y, const IMouseMod* mod, int) override { HandlePress(x, y, mod); }
  int mId = 0;
  double mValue = 0.0;
};

// Only a change made by the editor's own mouse event with Shift held posts; automation, a
// restore and the editor's other events never do, whatever modifiers it recorded last.
TEST(ShiftBroadcast, OnlyTheEditorsOwnShiftEventPosts) {
  MevoxPtr plug = MakeInstance(512, 2, 48000.0);
  IGraphics* gui = plug->GetGUI();
  auto* probe = new PressProbe(plug.get());
  gui->AddControl(probe);
  ClearAllCommands();
  struct Case {
    int id;
    double value;
    int postedId;  // kNoLinkCommand: no post
    double posted;
  } cases[] = {{kActive, 0.0, kActive, 0.0},
               {kDriveFX, -2.5, kDriveFX, -2.5},
               {kABFX, 0.0, kABFX, 0.0},
               {kLevelMatch, 2.0, kLevelMatch, 2.0},
               {kDeltaMonitor, 1.0, kDeltaMonitor, 1.0},
               {kDisableStoreGainDiff, 1, kDisableStoreGainDiff, 1},
               {kResetPreGainDiff, 1, kResetPreGainDiff, 1},
               {kResetSenderRMSDB, 1, kResetSenderRMSDB, 1},
               {kResetGainDiff, 1, kResetGainDiff, 1},
               {kResetGainDiff, 0, kNoLinkCommand, 0},  // a push button's release
               {kInverseMatch, 1, kNoLinkCommand, 0},
               {kRefLevel, -10.0, kNoLinkCommand, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    probe->mId = c.id;
    probe->mValue = c.value;
    Click(gui, 5, 605, Mods("Ls"));
    const LinkCommand command = LinkRecordFor(2).ReadCommand();
    EXPECT_EQ(command.id, c.postedId);
    if (c.postedId != kNoLinkCommand) {
      EXPECT_EQ(command.value, c.posted);
    }
    EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);  // never its own channel
    // The same change from the host, with the Shift of that click still the last recorded.
    ClearAllCommands();
    Automate(*plug, c.id, c.value);
    EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kNoLinkCommand);
  }
  // A wheel step is the user's own event as well.
  probe->mId = kDriveFX;
  probe->mValue = 3.0;
  gui->OnMouseWheel(5, 605, Mods("s"), 1);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().value, 3.0);
  ClearAllCommands();
  // Nor while a Shift press of the editor is held: the host's change is not the user's.
  gui->OnMouseDown(200, 5, Mods("Ls"));
  Automate(*plug, kDriveFX, 6.0);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kNoLinkCommand);
  // A restore made then posts nothing either.
  StateBuffer state;
  ASSERT_TRUE(plug->StoreState(state));
  plug->RestoreState(state, 0);
  gui->OnMouseUp(200, 5, Mods("s"));
  for (int c = 0; c < kLinkTableSize; ++c)
    EXPECT_EQ(LinkRecordFor(c).ReadCommand().id, kNoLinkCommand) << c;

  // A reset posts from channel 0 too, though it changes nothing there.
  Automate(*plug, kLinkChannel, 0);
  probe->mId = kResetPreGainDiff;
  probe->mValue = 1;
  Click(gui, 5, 605, Mods("Ls"));
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kResetPreGainDiff);
  ClearAllCommands();
}

TEST(ShiftBroadcast, SnapshotRecallNeedsAButtonDown) {
  MevoxPtr plug = MakeInstance(512, 2, 48000.0);
  IGraphics* gui = plug->GetGUI();
  Automate(*plug, kStorePostGain0 + 3, 4.5);  // snapshot 1
  Automate(*plug, kStoreDrive0 + 3, -3.0);
  Automate(*plug, kSnapShot, 1);
  EXPECT_EQ(plug->GainDiffDb(), 0.0);
  IMouseMod click;
  click.leftButton = true;
  gui->OnMouseDown(200, 5, click);
  Automate(*plug, kSnapShot, 1);
  gui->OnMouseUp(200, 5, IMouseMod());
  EXPECT_EQ(plug->GainDiffDb(), 4.5);
  EXPECT_EQ(plug->DriveFXDb(), -3.0);
  EXPECT_EQ(plug->ParamAt(kGainDiffStore)->Value(), 4.5);
  EXPECT_EQ(plug->ParamAt(kDriveFX)->Value(), -3.0);
  EXPECT_EQ(plug->GainDiff(), DbToLinear(4.5));
}

TEST(Tooltips, OffAndOnAgainKeepsMouseOverTracking) {
  MevoxPtr plug = MakeInstance(0);
  IGraphics* gui = plug->GetGUI();
  Automate(*plug, kToggleTooltips, 1);
  EXPECT_TRUE(gui->mTooltipsOn);
  EXPECT_TRUE(gui->mTrackMouseOver);
  Automate(*plug, kToggleTooltips, 0);
  EXPECT_FALSE(gui->mTooltipsOn);
  EXPECT_TRUE(gui->mTrackMouseOver);
}

}  // namespace

namespace {

TEST(AutomationInTheEditor, HostAutomationMovesTheParametersControls) {
  MevoxPtr plug = MakeInstance(0);
  IGraphics* gui = plug->GetGUI();
  auto* knob = new IControl(plug.get(), IRECT(0, 0, 10, 10), kDriveFX);
  gui->AddControl(knob);
  Automate(*plug, kDriveFX, 12.0);
  EXPECT_DOUBLE_EQ(knob->mNormValue.Load(), 0.75);
  EXPECT_EQ(plug->DriveFXDb(), 12.0);
}

}  // namespace

namespace {

// A change the engine makes straight through the kit (a reset) leaves the value field of the
// parameter behind; a recall through the controls must still end with the parameter at the
// recalled value, or the session stores another gain than the one in use.
TEST(SnapshotRecallThroughControls, AStaleValueFieldDoesNotSwallowTheRecall) {
  MevoxPtr plug = MakeInstance(0);
  IGraphics* gui = plug->GetGUI();
  auto* field = new IControl(plug.get(), IRECT(0, 0, 10, 10), kGainDiffStore);
  gui->AddControl(field);
  Automate(*plug, kLevelMatch, kMatchManual);
  Automate(*plug, kGainDiffStore, 3.0);
  Automate(*plug, kStorePostGain0, 3.0);  // snapshot 0 holds the same 3 dB
  Automate(*plug, kResetGainDiff, 1);
  ASSERT_EQ(plug->ParamAt(kGainDiffStore)->Value(), 0.0);

  IMouseMod click;
  click.leftButton = true;
  gui->OnMouseDown(500, 500, click);
  Automate(*plug, kSnapShot, 0);
  gui->OnMouseUp(500, 500, IMouseMod());
  EXPECT_EQ(plug->GainDiffDb(), 3.0);
  EXPECT_EQ(plug->ParamAt(kGainDiffStore)->Value(), 3.0);
  EXPECT_DOUBLE_EQ(field->mNormValue.Load(), plug->ParamAt(kGainDiffStore)->GetNormalized());
}

}  // namespace
