// The editor's actions on the real plug-in, pressed as a user presses them: help page,
// snapshot store, clear and recall, both balances and their Shift posts.
#include <gtest/gtest.h>

#include <vector>

#include "editor/switch_controls.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

// Points inside the controls of the receiver's view.
constexpr int kStoreX = 300, kStoreY = 560;
constexpr int kClearX = 360, kClearY = 560;
constexpr int kBalancePreX = 290, kBalancePreY = 130;
constexpr int kBalancePostX = 290, kBalancePostY = 430;
// Snapshot button i of the selector.
int SlotX(IGraphics* g, int i) {
  auto* s = dynamic_cast<IRadioButtonsControl_4_Special*>(g->GetControl(23));
  return s->mButtonRects[static_cast<size_t>(i)].left + 2;
}
constexpr int kSlotY = 560;

class Actions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  void TearDown() override {
    // Pending posts would outlive the instances in this process.
    for (int c = 0; c < kLinkTableSize; ++c) LinkRecordFor(c).ClearCommand(LinkRecordFor(c).ReadCommand());
  }
  Mevox& Add() {
    mPlugs.push_back(MakeInstance(512, 2, 44100.0));
    return *mPlugs.back();
  }
  // A receiver on channel 1 behind a sender, with the host's value reports recorded.
  Mevox& Receiver() {
    Add();
    Mevox& r = Add();
    EXPECT_EQ(r.Mode(), kReceiver);
    r.SetHostCallback([this](HostNotification kind, int index, double) {
      if (kind == kHostValueChanged) mReported.push_back(index);
    });
    return r;
  }
  int Reports(int index) const {
    int n = 0;
    for (int i : mReported) n += i == index;
    return n;
  }
  std::vector<MevoxPtr> mPlugs;
  std::vector<int> mReported;
};

TEST_F(Actions, StoreAndClearGoThroughTheSlotsParametersAndRecallBringsThemBack) {
  Mevox& r = Receiver();
  IGraphics* g = r.GetGUI();
  auto* selector = dynamic_cast<IRadioButtonsControl_4_Special*>(g->GetControl(23));
  Automate(r, kGainDiffStore, -3.5);
  Automate(r, kDriveFX, 6.0);
  Click(g, SlotX(g, 2), kSlotY);  // selects (and recalls the empty) slot 2
  ASSERT_EQ(r.Snapshot(), 2);
  Automate(r, kGainDiffStore, -3.5);
  Automate(r, kDriveFX, 6.0);
  mReported.clear();
  // Without a button down nothing is stored.
  r.OnParameterChange(kActionStoreSnapshot);
  EXPECT_EQ(r.SnapshotSet(2), 0);
  // A double click stores once.
  DoubleClick(g, kStoreX, kStoreY);
  EXPECT_EQ(r.ParamAt(19)->Value(), 1.0);
  EXPECT_DOUBLE_EQ(r.ParamAt(20)->Value(), -3.5);
  EXPECT_DOUBLE_EQ(r.ParamAt(21)->Value(), 6.0);
  EXPECT_EQ(mReported, (std::vector<int>{19, 20, 21}));
  EXPECT_TRUE(selector->mSlotFilled[2]);

  Automate(r, kGainDiffStore, 0.0);
  Automate(r, kDriveFX, 0.0);
  mReported.clear();
  Click(g, SlotX(g, 2), kSlotY);
  EXPECT_DOUBLE_EQ(r.GainDiffDb(), -3.5);
  EXPECT_DOUBLE_EQ(r.DriveFXDb(), 6.0);
  EXPECT_DOUBLE_EQ(r.ParamAt(kGainDiffStore)->Value(), -3.5);
  EXPECT_DOUBLE_EQ(r.ParamAt(kDriveFX)->Value(), 6.0);
  EXPECT_EQ(Reports(kGainDiffStore), 1);
  EXPECT_EQ(Reports(kDriveFX), 1);
  EXPECT_EQ(Reports(kPreGainDiffStore), 0);  // its control already showed the value

  // Clear empties the selected slot; recalling it gives 0 dB for both.
  Click(g, kClearX, kClearY);
  EXPECT_EQ(r.ParamAt(19)->Value(), 0.0);
  EXPECT_EQ(r.ParamAt(20)->Value(), 0.0);
  EXPECT_EQ(r.ParamAt(21)->Value(), 0.0);
  EXPECT_FALSE(selector->mSlotFilled[2]);
  Click(g, SlotX(g, 2), kSlotY);
  EXPECT_EQ(r.GainDiffDb(), 0.0);
  EXPECT_EQ(r.GainDiff(), 1.0);
  EXPECT_EQ(r.DriveFXDb(), 0.0);
}

TEST_F(Actions, RestoredSetFlagsMarkTheSelector) {
  Mevox& r = Receiver();
  auto* selector = dynamic_cast<IRadioButtonsControl_4_Special*>(r.GetGUI()->GetControl(23));
  Automate(r, kStoreSetFlag3, 1);
  EXPECT_TRUE(selector->mSlotFilled[3]);
  Automate(r, kStoreSetFlag3, 0);
  EXPECT_FALSE(selector->mSlotFilled[3]);
}

TEST_F(Actions, PostBalanceDoubleClickBalancesTwiceInManualMatchOnly) {
  Mevox& r = Receiver();
  IGraphics* g = r.GetGUI();
  Internals(r).mPostDiff = 2.0;
  DoubleClick(g, kBalancePostX, kBalancePostY);
  EXPECT_EQ(r.GainDiff(), 1.0);  // automatic match: nothing
  Automate(r, kLevelMatch, kMatchManual);
  Internals(r).mPreMaxLoudness = 0.5;
  DoubleClick(g, kBalancePostX, kBalancePostY);
  EXPECT_DOUBLE_EQ(r.GainDiff(), 4.0);
  EXPECT_NEAR(r.ParamAt(kGainDiffStore)->Value(), LinearToDb(4.0), 1e-9);
  EXPECT_EQ(r.PreMaxLoudness(), 0.5);  // the post-FX balance clears no meter
  // Before any receiver block the difference is 0: the gain stays.
  Internals(r).mPostDiff = 0.0;
  Click(g, kBalancePostX, kBalancePostY);
  EXPECT_DOUBLE_EQ(r.GainDiff(), 4.0);
}

TEST_F(Actions, PreBalanceUsesTheMaximumOrWithControlTheCurrentLevel) {
  Mevox& r = Receiver();
  IGraphics* g = r.GetGUI();
  Internals(r).mPreDiff = 0.5;
  Internals(r).mPreMaxDiff = 0.25;
  Internals(r).mPreMaxLoudness = 0.3;
  Click(g, kBalancePreX, kBalancePreY);
  EXPECT_DOUBLE_EQ(r.PreGain(), 0.25);
  EXPECT_NEAR(r.PreGainDiffDb(), LinearToDb(0.25), 1e-12);
  EXPECT_NEAR(r.ParamAt(kPreGainDiffStore)->Value(), LinearToDb(0.25), 1e-9);
  EXPECT_EQ(r.PreMaxLoudness(), 0.0);
  Click(g, kBalancePreX, kBalancePreY, Mods("Lc"));
  EXPECT_DOUBLE_EQ(r.PreGain(), 0.125);

  // A silent pre-FX signal leaves the gain, still clears the meters and still posts.
  mReported.clear();
  Internals(r).mPreMaxDiff = 0.0;
  Internals(r).mPreMaxLoudness = 0.3;
  Click(g, kBalancePreX, kBalancePreY, Mods("Ls"));
  EXPECT_DOUBLE_EQ(r.PreGain(), 0.125);
  EXPECT_EQ(r.PreMaxLoudness(), 0.0);
  EXPECT_TRUE(mReported.empty());
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kActionBalancePre);
  EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
}

TEST_F(Actions, ShiftBalancePostsToEveryOtherRecordEvenUnlinked) {
  Mevox& r = Receiver();
  Automate(r, kLinkChannel, 7);
  Click(r.GetGUI(), kBalancePostX, kBalancePostY);  // a plain click posts nothing
  for (int c = 0; c < kLinkTableSize; ++c)
    EXPECT_EQ(LinkRecordFor(c).ReadCommand().id, kNoLinkCommand) << c;
  Click(r.GetGUI(), kBalancePostX, kBalancePostY, Mods("Ls"));
  for (int c = 0; c < kLinkTableSize; ++c) {
    const LinkCommand cmd = LinkRecordFor(c).ReadCommand();
    if (c == 7) {
      EXPECT_EQ(cmd.id, kNoLinkCommand);
    } else {
      EXPECT_EQ(cmd.id, kActionBalancePost) << c;
      EXPECT_EQ(cmd.value, 1.0);
    }
  }
  // A later post replaces the earlier one; on channel 0 the pre-FX balance changes nothing.
  Automate(r, kLinkChannel, 0);
  const double gain = r.PreGain();
  Internals(r).mPreMaxDiff = 0.5;
  Click(r.GetGUI(), kBalancePreX, kBalancePreY, Mods("Ls"));
  EXPECT_EQ(r.PreGain(), gain);
  EXPECT_EQ(LinkRecordFor(7).ReadCommand().id, kActionBalancePre);
  // Its own entry 0 is skipped and keeps the earlier post.
  EXPECT_EQ(LinkRecordFor(0).ReadCommand().id, kActionBalancePost);
}

TEST_F(Actions, HelpPageOpensByClickAndClosesOnClickAndOnRoleOrModeChange) {
  Mevox& plug = Add();
  IGraphics* g = plug.GetGUI();
  IControl* page = g->GetControl(8);
  // Without a button down the action does nothing.
  plug.OnParameterChange(kActionShowHelp);
  EXPECT_TRUE(page->IsHidden());
  Click(g, 200, 330);
  EXPECT_FALSE(page->IsHidden());
  // Where page and area overlap, the page takes the click and hides itself.
  Click(g, 200, 330);
  EXPECT_TRUE(page->IsHidden());

  Click(g, 200, 330);
  ASSERT_FALSE(page->IsHidden());
  Automate(plug, kLevelMatch, kMatchManual);
  EXPECT_TRUE(page->IsHidden());
  Click(g, 200, 330);
  Automate(plug, kMode, kReceiver);
  EXPECT_TRUE(page->IsHidden());
}

}  // namespace
