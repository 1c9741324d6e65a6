// The link-channel menu: occupancy texts, disabled and checked entries, groups, picks, the
// prompt and the wheel; and the role the plug-in hands it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "editor/link_channel_menu.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

// Index 0 stands for OFF and 1 to 256 for the channels, so a channel number indexes the flag
// arrays directly.
constexpr int kFlags = 257;

class LinkChannelMenuTest : public ProgramEditorTest {
 protected:
  void SetUp() override {
    ProgramEditorTest::SetUp();
    // The flag arrays have no initialiser, so each entry is stored explicitly before the menu gets
    // to read it.
    for (int i = 0; i < kFlags; ++i) {
      senders[i] = false;
      receivers[i] = false;
    }
    const IBitmapStrip strip = SizedStrip(40, 22, 1);
    const IText style = WhiteText(14);
    menu = new IMyPopupMenuChannel(plug.get(), 98, 62, kTestLink, &strip, &style, senders, receivers,
                                   kFlags);
    g->AddControl(menu);
    menus.Install(g);
  }
  // Sets the parameter and the control separately, because writing the parameter does not move the
  // control. Neither step goes through the plug-in's change hook, so tests that count changes see
  // only what the mouse caused.
  void SetChannel(int channel) {
    plug->ParamAt(kTestLink)->SetPlain(channel);
    menu->TakeValueFromPlug(plug->ParamAt(kTestLink)->GetNormalized());
  }
  int Channel() const { return plug->ParamAt(kTestLink)->Int(); }
  // Opens the menu and returns the root as shown.
  const IPopupMenu& Open() {
    Click(g, 100, 70);
    return menus.last;
  }
  // Group 1 holds channels 21 to 40 and group 12 holds 241 to 256; a channel's index in its group
  // is its number minus the group's first channel.
  const IPopupMenu& Group(int group) const { return menu->mMenus[static_cast<size_t>(group)]; }
  std::string DisplayText() const {
    WDL_String text;
    menu->FormatDisplayText(&text);
    return text.Get();
  }

  std::atomic<bool> senders[kFlags];
  std::atomic<bool> receivers[kFlags];
  IMyPopupMenuChannel* menu = nullptr;
  MenuRecorder menus;
};

TEST_F(LinkChannelMenuTest, ConstructionSizesTheControlAndAllowsPrompts) {
  EXPECT_EQ(menu->mDrawRect, IRECT(98, 62, 138, 84));
  EXPECT_EQ(menu->mHitRect, menu->mDrawRect);
  EXPECT_EQ(menu->mPromptRect, menu->mDrawRect);
  EXPECT_FALSE(menu->mPromptOff);
  EXPECT_EQ(menu->mEntryMaxChars, 8);
  EXPECT_EQ(menu->mTextStyle.mPointSize, 14);
  EXPECT_EQ(menu->mOwnRole.load(), 0);
  EXPECT_EQ(menu->mChannelParam, kTestLink);
}

TEST_F(LinkChannelMenuTest, ReceiverMenuShowsOccupancyDisablesOwnRoleAndChecksCurrent) {
  // As a receiver, the menu disables channels that already have a receiver. A channel with only a
  // sender stays available, since that is the partner a receiver looks for.
  menu->mOwnRole = 1;
  SetChannel(5);
  senders[5] = receivers[5] = true;
  senders[30] = true;
  receivers[7] = true;
  const IPopupMenu& root = Open();
  // OFF, twenty single channels and twelve groups: 1 + 20 + 12 = 33. The 236 channels above 20
  // fill eleven groups of twenty and one of sixteen.
  ASSERT_EQ(root.NumItems(), 33);
  EXPECT_STREQ(root.ItemAt(0)->Text(), "OFF");
  EXPECT_FALSE(root.ItemAt(0)->IsDisabled());
  EXPECT_STREQ(root.ItemAt(5)->Text(), "5 (S R)");
  EXPECT_TRUE(root.ItemAt(5)->IsChecked());
  // The current channel is both checked and disabled, because its receiver flag is set whoever set
  // it.
  EXPECT_TRUE(root.ItemAt(5)->IsDisabled());
  EXPECT_STREQ(root.ItemAt(7)->Text(), "7 (R)");
  EXPECT_TRUE(root.ItemAt(7)->IsDisabled());
  EXPECT_STREQ(root.ItemAt(6)->Text(), "6");
  EXPECT_FALSE(root.ItemAt(6)->IsChecked());
  EXPECT_STREQ(root.ItemAt(21)->Text(), "21-40");
  EXPECT_EQ(root.ItemAt(21)->Submenu(), &Group(1));
  EXPECT_FALSE(root.ItemAt(21)->IsChecked());
  EXPECT_STREQ(root.ItemAt(32)->Text(), "241-256");
  // Channel 30 is entry 30 - 21 = 9 of the first group.
  EXPECT_STREQ(Group(1).ItemAt(9)->Text(), "30 (S)");
  EXPECT_FALSE(Group(1).ItemAt(9)->IsDisabled());
}

TEST_F(LinkChannelMenuTest, SenderMenuDisablesChannelsWithASender) {
  SetChannel(5);  // the role stays the sender's until the first refresh
  senders[5] = receivers[5] = true;
  senders[30] = true;
  receivers[7] = true;
  const IPopupMenu& root = Open();
  EXPECT_TRUE(root.ItemAt(5)->IsChecked());
  EXPECT_TRUE(root.ItemAt(5)->IsDisabled());
  // Channel 7 has only a receiver, so a sender may take it; channel 30 has a sender and is
  // refused. This is the reverse of the receiver's menu.
  EXPECT_FALSE(root.ItemAt(7)->IsDisabled());
  EXPECT_TRUE(Group(1).ItemAt(9)->IsDisabled());
}

TEST_F(LinkChannelMenuTest, GroupsHoldTwentyChannelsAndTheLastSixteen) {
  SetChannel(250);
  const IPopupMenu& root = Open();
  // Eleven full groups cover 21 to 240, which leaves 256 - 240 = 16 channels for the last one.
  for (int group = 1; group <= 11; ++group) EXPECT_EQ(Group(group).NumItems(), 20) << group;
  ASSERT_EQ(Group(12).NumItems(), 16);
  EXPECT_STREQ(Group(12).ItemAt(0)->Text(), "241");
  EXPECT_STREQ(Group(12).ItemAt(15)->Text(), "256");
  EXPECT_TRUE(Group(12).ItemAt(9)->IsChecked());
  EXPECT_STREQ(Group(12).ItemAt(9)->Text(), "250");
  // A channel inside a group is marked twice: at 250 - 241 = 9 in the group, and on the group's
  // own entry at 20 + 12 = 32 in the root.
  EXPECT_TRUE(root.ItemAt(32)->IsChecked());
  EXPECT_FALSE(root.ItemAt(0)->IsChecked());
  for (int i = 1; i <= 31; ++i) EXPECT_FALSE(root.ItemAt(i)->IsChecked()) << i;
}

TEST_F(LinkChannelMenuTest, PicksSetTheChannelAsAClick) {
  menus.path = {23, 3};  // "61-80", its fourth entry
  g->OnMouseDown(100, 70, Mods("Ls"));
  // Root entry 23 is the third group, which starts at 61, and its entry 3 is 61 + 3 = 64.
  EXPECT_EQ(Channel(), 64);
  // The change hook sees the button as held and shift as released, although shift was down at the
  // press and the context's own held flag is false once the menu is done.
  EXPECT_TRUE(plug->mChanges.back().buttonHeld);
  EXPECT_FALSE(plug->mChanges.back().shift);
  EXPECT_FALSE(g->mButtonHeld);
  EXPECT_TRUE(g->mLastMod.leftButton);
  g->OnMouseUp(100, 70, IMouseMod());

  menus.path = {0};
  Open();
  EXPECT_EQ(Channel(), 0);
  EXPECT_EQ(DisplayText(), "OFF");
  SetChannel(17);
  EXPECT_EQ(DisplayText(), "17");
}

TEST_F(LinkChannelMenuTest, DismissalOrDisabledPickResendsTheUnchangedChannel) {
  SetChannel(12);
  senders[3] = true;
  menus.path = {};
  Open();
  menus.path = {3};  // disabled in a sender's menu
  Open();
  EXPECT_EQ(Channel(), 12);
  // Both the dismissal and the refused pick send the old value again, so there are two changes and
  // two host notifications with channel 12 in each.
  ASSERT_EQ(plug->mChanges.size(), 2u);
  EXPECT_EQ(plug->mChanges[1].plain, 12.0);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestLink), 2);
}

TEST_F(LinkChannelMenuTest, RightClickOpensThePromptAndNoMenu) {
  EntryRecorder entry;
  entry.text = "300";
  entry.Install(g);
  Click(g, 100, 70, Mods("R"));
  EXPECT_EQ(menus.shown, 0);
  EXPECT_EQ(entry.last.rect, menu->mPromptRect);
  EXPECT_EQ(entry.last.maxChars, 8);
  EXPECT_EQ(entry.last.initialText, "0");
  // The typed 300 is beyond the range and ends at the top channel, 256.
  EXPECT_EQ(Channel(), 256);

  entry.text = "42";
  // A Command click takes the same route to the prompt as the right button.
  Click(g, 100, 70, Mods("C"));
  EXPECT_EQ(menus.shown, 0);
  EXPECT_EQ(Channel(), 42);
}

TEST_F(LinkChannelMenuTest, WheelStepsAddUpInTheControlAndRoundInTheParameter) {
  // A plain step is 2.56 channels. Four single steps add up to 10.24 in the control and give
  // channel 10, the same as one event of four steps; rounding after each step would have drifted
  // to 12. With shift, one step is still too small to leave OFF, and a second one reaches channel
  // 1. Shift also decides when control is held with it.
  const struct { const char* mods; int steps; int repeats; int channel; } cases[] = {
      {"", 1, 4, 10}, {"", 4, 1, 10}, {"c", 1, 1, 13}, {"s", 1, 1, 0}, {"s", 1, 2, 1},
      {"cs", 1, 2, 1}};
  for (const auto& c : cases) {
    SetChannel(0);
    for (int i = 0; i < c.repeats; ++i) g->OnMouseWheel(100, 70, Mods(c.mods), c.steps);
    EXPECT_EQ(Channel(), c.channel) << c.mods << " x" << c.repeats;
  }
  EXPECT_TRUE(plug->mChanges.back().buttonHeld);
  EXPECT_FALSE(g->mButtonHeld);
}

// The display shows the parameter's whole channel, not the control's unrounded value.
TEST_F(LinkChannelMenuTest, DisplayShowsTheParametersChannel) {
  SetChannel(0);
  // A count of zero means no pixel differs from the expected text drawn in the same rectangle.
  EXPECT_EQ(PixelsUnlikeText(g, menu, WhiteText(14), "OFF", IRECT(98, 62, 138, 84)), 0);
  g->OnMouseWheel(100, 70, Mods("c"), 1);
  // One control step moves by 0.05 of the range, 0.05 * 256 = 12.8. The control keeps that
  // fraction while the parameter rounds it to 13.
  EXPECT_NEAR(menu->mNormValue * 256, 12.8, 1e-9);
  EXPECT_EQ(Channel(), 13);
  EXPECT_EQ(DisplayText(), "13");
  EXPECT_EQ(PixelsUnlikeText(g, menu, WhiteText(14), "13", IRECT(98, 62, 138, 84)), 0);
}

// The kit's double click: the default channel, without a second menu.
TEST_F(LinkChannelMenuTest, DoubleClickRestoresTheDefaultChannel) {
  SetChannel(42);
  DoubleClick(g, 100, 70);
  // The first press opened the one menu; the double-click event itself goes straight to the
  // default.
  EXPECT_EQ(menus.shown, 1);
  EXPECT_EQ(Channel(), 0);
  EXPECT_EQ(menu->mNormValue, 0.0);
  EXPECT_EQ(plug->mChanges.back().id, kTestLink);
  EXPECT_EQ(plug->mChanges.back().plain, 0.0);
}

TEST_F(LinkChannelMenuTest, WheelStopsAtTheTopAndComesBackFromIt) {
  SetChannel(256);
  g->OnMouseWheel(100, 70, IMouseMod(), 3);
  EXPECT_EQ(Channel(), 256);
  // The control's value stops at exactly 1.0. If the three steps up were kept as excess, a single
  // step down would not leave channel 256.
  EXPECT_EQ(menu->mNormValue, 1.0);
  g->OnMouseWheel(100, 70, IMouseMod(), -1);
  EXPECT_EQ(Channel(), 253);  // 256 - 2.56
}

TEST_F(LinkChannelMenuTest, ShortFlagArraysOfferOnlyTheChannelsTheyCover) {
  std::atomic<bool> few[11] = {};
  const IBitmapStrip strip = SizedStrip(40, 22, 1);
  auto* small = new IMyPopupMenuChannel(plug.get(), 200, 200, kTestLink, &strip, nullptr, few, nullptr, 11);
  g->AddControl(small);
  Click(g, 205, 205);
  // Eleven flags cover OFF and channels 1 to 10. The twelve group entries still follow, which
  // makes 23 in the root.
  EXPECT_EQ(menus.last.NumItems(), 11 + 12);
  EXPECT_STREQ(menus.last.ItemAt(10)->Text(), "10");
}

TEST_F(LinkChannelMenuTest, DimmedTextIsDrawnAtHalfAlpha) {
  EXPECT_GT(BrightestRedIn(g, menu->mDrawRect), 240);
  menu->Dim(true);
  const int dimmed = BrightestRedIn(g, menu->mDrawRect);
  // Full white at half alpha comes to about 128; the lower bound leaves room for glyph edges that
  // do not reach full brightness.
  EXPECT_GE(dimmed, 120);
  EXPECT_LE(dimmed, 128);
}

// The real plug-in: a receiver's menu learns its role from the occupancy refresh and shows the
// pair's channel as taken by both.
TEST(LinkChannelMenuRoleTest, RefreshHandsTheRoleToTheMenu) {
  MevoxPtr sender = MakeInstance();
  MevoxPtr receiver = MakeInstance();
  ASSERT_TRUE(sender && receiver);
  // The second instance comes up as a receiver beside the first, so both share the channel that is
  // read next.
  ASSERT_EQ(receiver->Mode(), kReceiver);
  const int channel = receiver->LinkChannel();
  IGraphics* g = receiver->GetGUI();
  const IBitmapStrip strip = SizedStrip(40, 22, 1);
  const IText style = WhiteText(14);
  auto* menu = new IMyPopupMenuChannel(receiver.get(), 98, 62, kLinkChannel, &strip, &style,
                                       receiver->SenderFlags(), receiver->ReceiverFlags(), kLinkTableSize);
  g->AddControl(menu);
  menu->TakeValueFromPlug(receiver->ParamAt(kLinkChannel)->GetNormalized());
  // A new menu holds the sender's role whatever its instance is, until a refresh corrects it.
  EXPECT_EQ(menu->mOwnRole.load(), kSender);
  // The periodic idle call reaches the menu through this pointer, so it has to be set before the
  // call for the role to arrive.
  Internals(*receiver).mChannelPopup = menu;
  receiver->OnPeriodicIdle();
  EXPECT_EQ(menu->mOwnRole.load(), kReceiver);

  MenuRecorder menus;
  menus.Install(g);
  Click(g, 100, 70);
  // Root indexes equal channel numbers only from 0 to 20, so the checks below, and the pick of the
  // next channel, rely on the pair sitting on a low channel.
  ASSERT_GT(menus.last.NumItems(), channel);
  EXPECT_EQ(std::string(menus.last.ItemAt(channel)->Text()), std::to_string(channel) + " (S R)");
  EXPECT_TRUE(menus.last.ItemAt(channel)->IsDisabled());
  EXPECT_TRUE(menus.last.ItemAt(channel)->IsChecked());

  // Moving the receiver to a free channel through the menu.
  menus.path = {channel + 1};
  Click(g, 100, 70);
  EXPECT_EQ(receiver->LinkChannel(), channel + 1);
  SetChannelMenuRole(nullptr, kReceiver);  // no menu yet: nothing to hand over
  // Detaches the menu before the instances go away, because the idle call reads through this
  // pointer.
  Internals(*receiver).mChannelPopup = nullptr;
}

}  // namespace
