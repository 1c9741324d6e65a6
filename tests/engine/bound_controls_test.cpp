// Parameter cases that reach the editor's controls: automatic linking through the Plugin Mode
// and Link controls, tooltips, and the measured latency through the Latency field.
#include <gtest/gtest.h>

#include <vector>

#include "editor/link_channel_menu.h"
#include "support/controls_fixture.h"
#include "support/pair_rig.h"
#include "support/mevox_internals.h"

namespace {

// Holds every instance of a test alive until it ends, since roles and link records depend on which
// instances exist together. SetUp insists on a live count of zero, because an instance left over
// would already occupy a channel and shift the roles noted beside each Add.
class BoundControls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  // The reference stays good across later calls: when the vector grows it moves the pointers, not
  // the instances they own.
  Mevox& Add() {
    mPlugs.push_back(MakeInstance(512, 2, 44100.0));
    return *mPlugs.back();
  }
  std::vector<MevoxPtr> mPlugs;
};

TEST_F(BoundControls, AutoLinkMovesThroughTheModeAndLinkControls) {
  Add();                 // sender on 1
  Add();                 // receiver on 1
  Mevox& lone = Add();   // sender on 2
  Mevox& plug = Add();   // receiver on 2
  Automate(lone, kLinkChannel, 3);  // channel 3 has a sender and no receiver
  Automate(plug, kMode, kSender);
  // The plug is now a sender on 4 while the only sender lacking a receiver is on 3, so the click
  // has to change both mode and channel.
  Automate(plug, kLinkChannel, 4);
  ASSERT_EQ(LinkRecordFor(4).mSenders.load(), 1);
  // Recording starts after the automation above, so the list holds only what the click reports.
  std::vector<int> told;
  plug.SetHostCallback([&](HostNotification kind, int index, double) {
    if (kind == kHostValueChanged) told.push_back(index);
  });
  IGraphics* g = plug.GetGUI();
  Click(g, 145, 70);  // the auto-link button
  EXPECT_EQ(plug.Mode(), kReceiver);
  EXPECT_EQ(plug.LinkChannel(), 3);
  EXPECT_EQ(LinkRecordFor(4).mSenders.load(), 0);
  EXPECT_EQ(LinkRecordFor(3).mReceivers.load(), 1);
  EXPECT_EQ(plug.ParamAt(kMode)->Value(), 1.0);
  EXPECT_EQ(plug.ParamAt(kLinkChannel)->Value(), 3.0);
  // Press (1), Plugin Mode, Link, release (0).
  EXPECT_EQ(told, (std::vector<int>{kLinkChannelSet, kMode, kLinkChannel, kLinkChannelSet}));
  // The controls show the move and the view is the receiver's.
  EXPECT_EQ(g->GetControl(9)->mNormValue.Load(), 1.0);
  EXPECT_EQ(g->GetControl(10)->mNormValue.Load(), plug.ParamAt(kLinkChannel)->GetNormalized());
  EXPECT_FALSE(g->GetControl(plug.DisplayControl(0))->IsHidden());
  EXPECT_EQ(Internals(plug).mChannelPopup.load()->mOwnRole.load(), kReceiver);
}

TEST_F(BoundControls, TooltipsFollowTheirParameterAndMouseOverStaysTracked) {
  Mevox& plug = Add();
  IGraphics* g = plug.GetGUI();
  g->OnMouseOver(20, 70, IMouseMod());
  EXPECT_STREQ(g->CurrentTooltip(), "Plugin Mode: Sender/Receiver");
  // Switching tooltips off drops the one on show without a mouse move, yet tracking has to stay on
  // so that the next move after switching back finds its control.
  Automate(plug, kToggleTooltips, 0);
  EXPECT_EQ(g->CurrentTooltip(), nullptr);
  EXPECT_TRUE(g->mTrackMouseOver);
  Automate(plug, kToggleTooltips, 1);
  g->OnMouseOver(150, 70, IMouseMod());
  EXPECT_STREQ(g->CurrentTooltip(), "Auto link Sender/Receiver");
}

TEST_F(BoundControls, MeasuredLatencyReachesTheHostThroughTheLatencyField) {
  PairRig rig(512, 44100.0);
  rig.SetChain(0.0, 700);
  rig.SetSource(NoiseSource(0.1));
  rig.Render(4 * 512);
  Mevox& r = *rig.mReceiver;
  std::vector<double> told;
  r.SetHostCallback([&](HostNotification kind, int index, double normalized) {
    if (kind == kHostValueChanged && index == kLatency) told.push_back(normalized);
  });
  r.OnParameterChange(kActionMeasureLatency);
  // Bounded, so a measurement that never finishes fails the assertion below instead of hanging:
  // 400 passes of 2048 frames are 819200 frames, about 18.6 seconds of audio.
  for (int i = 0; i < 400 && Internals(r).mMeasuringLatency; ++i) rig.Render(4 * 512);
  ASSERT_FALSE(r.MeasuringLatency());
  ASSERT_EQ(r.Latency(), 700);
  const double normalized = r.ParamAt(kLatency)->GetNormalized();
  // Comparing whole vectors also checks the count: the host hears of the latency exactly once,
  // with the same double the parameter holds.
  EXPECT_EQ(told, (std::vector<double>{normalized}));
  EXPECT_EQ(r.GetGUI()->GetControl(Internals(r).mLatencyControl)->mNormValue.Load(), normalized);
  EXPECT_EQ(r.GetGUI()->GetControl(Internals(r).mLatencyButton)->mNormValue.Load(), 0.0);
}

}  // namespace
