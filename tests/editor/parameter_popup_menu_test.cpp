// The choice popup: the menu it shows, the pick, the dismissal, the wheel and the frame.
#include <gtest/gtest.h>

#include "editor/parameter_popup_menu.h"
#include "kit/kit_controls.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"

namespace {

class ParameterPopupMenuTest : public ProgramEditorTest {
 protected:
  // The control takes its size from one frame of the strip: 78 by 22 at (16, 62) ends at (94, 84).
  // The strip's frame count plays no part in the choices, which come from the parameter.
  IMyPopupMenu* AddModePopup(const IBitmapStrip& strip = SizedStrip(78, 22, 2)) {
    auto* p = new IMyPopupMenu(plug.get(), 16, 62, kTestMode, &strip);
    g->AddControl(p);
    menus.Install(g);
    return p;
  }
  MenuRecorder menus;
};

TEST_F(ParameterPopupMenuTest, MenuHoldsTheValueTextsAndIsSizedToOneFrame) {
  IMyPopupMenu* p = AddModePopup();
  EXPECT_EQ(p->mDrawRect, IRECT(16, 62, 94, 84));
  EXPECT_EQ(p->mHitRect, p->mDrawRect);
  EXPECT_EQ(p->mFrameRect, p->mDrawRect);
  EXPECT_EQ(p->mChoiceCount, 2);
  Click(g, 20, 70);
  ASSERT_EQ(menus.shown, 1);
  ASSERT_EQ(menus.last.NumItems(), 2);
  EXPECT_STREQ(menus.last.ItemAt(0)->Text(), "Sender");
  EXPECT_STREQ(menus.last.ItemAt(1)->Text(), "Receiver");
  // With no pick set, the click only opens the menu, so the mark still stands on the first choice.
  EXPECT_TRUE(menus.last.IsItemChecked(0));
  EXPECT_EQ(menus.lastRect, p->mDrawRect);
}

TEST_F(ParameterPopupMenuTest, PickReachesTheHookAsAClickWithShiftReleased) {
  IMyPopupMenu* p = AddModePopup();
  menus.path = {1};
  g->OnMouseDown(20, 70, Mods("Ls"));
  ASSERT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->mChanges[0].id, kTestMode);
  EXPECT_EQ(plug->mChanges[0].plain, 1.0);
  // The hook is told the button is held, as for an ordinary click, while the context's own held
  // flag is already false after the menu. Code that acts only on a held button therefore still
  // reacts to a pick.
  EXPECT_TRUE(plug->mChanges[0].buttonHeld);
  EXPECT_FALSE(plug->mChanges[0].shift);
  EXPECT_FALSE(g->mButtonHeld);
  EXPECT_TRUE(g->mLastMod.leftButton);
  EXPECT_EQ(p->mNormValue, 1.0);
  EXPECT_TRUE(p->mMenu.IsItemChecked(1));
  EXPECT_FALSE(p->mMenu.IsItemChecked(0));
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestMode), 1);
}

TEST_F(ParameterPopupMenuTest, DismissedMenuResendsTheUnchangedValue) {
  IMyPopupMenu* p = AddModePopup();
  // Control and parameter are moved separately to the second choice, so a resend of the default 0
  // would show up as a wrong value.
  p->TakeValueFromPlug(1.0);
  plug->ParamAt(kTestMode)->SetPlain(1.0);
  for (const char* mods : {"L", "R", "C"}) Click(g, 20, 70, Mods(mods));
  EXPECT_EQ(menus.shown, 3);  // every button opens the menu
  EXPECT_EQ(p->mNormValue, 1.0);
  ASSERT_EQ(plug->mChanges.size(), 3u);
  // Each of the three dismissals sends the value once, unchanged, to both the hook and the host.
  for (const TestPlug::Change& c : plug->mChanges) EXPECT_EQ(c.plain, 1.0);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestMode), 3);
}

// The kit's double click: the default choice, without a second menu.
TEST_F(ParameterPopupMenuTest, DoubleClickRestoresTheDefaultChoice) {
  IMyPopupMenu* p = AddModePopup();
  p->TakeValueFromPlug(1.0);
  plug->ParamAt(kTestMode)->SetPlain(1.0);
  DoubleClick(g, 20, 70);
  // Only the first press of the pair opens the menu; the double-click event restores the default
  // directly.
  EXPECT_EQ(menus.shown, 1);
  EXPECT_EQ(p->mNormValue, 0.0);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 0.0);
  EXPECT_EQ(plug->mChanges.back().id, kTestMode);
  EXPECT_EQ(plug->mChanges.back().plain, 0.0);
}

TEST_F(ParameterPopupMenuTest, WheelUpMovesToAnEarlierChoiceWithoutWrapping) {
  IMyPopupMenu* p = AddModePopup();
  g->OnMouseWheel(20, 70, IMouseMod(), 1);
  EXPECT_EQ(p->mNormValue, 0.0);
  // The value is already at the first choice and stays there, yet the step is still sent to the
  // host.
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestMode), 1);
  g->OnMouseWheel(20, 70, IMouseMod(), -1);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 1.0);
  // Five steps down from the last of two choices stay on it; wrapping would have ended on the
  // first.
  g->OnMouseWheel(20, 70, IMouseMod(), -5);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 1.0);
  EXPECT_FALSE(plug->mChanges.back().buttonHeld);  // unlike the channel menu's wheel
}

TEST_F(ParameterPopupMenuTest, FrameFollowsTheControlValueRoundingHalfUp) {
  auto* p = new IMyPopupMenu(plug.get(), 16, 62, kTestMode, nullptr);
  const IBitmapStrip six = PaintedStrip(80, 22, NumberedColors(6));
  // The control is built without a strip, so its bitmap and both rectangles are filled in by hand
  // before it joins the context.
  p->mBitmap = six;
  p->mFrameRect = FrameRectAt(six, 16, 62);
  p->mDrawRect = p->mFrameRect;
  g->AddControl(p);
  // With six frames the number is 1 + floor(value * 5 + 0.5). So 0.1 gives 0.5, which rounds up to
  // frame 2, 0.09 gives 0.45 and stays on frame 1, and 0.5 gives 2.5, which rounds up to frame 4.
  const struct { double value; int frame; } cases[] = {
      {0.0, 1}, {0.2, 2}, {0.8, 5}, {1.0, 6}, {0.1, 2}, {0.09, 1}, {0.5, 4}};
  for (const auto& c : cases) {
    p->TakeValueFromPlug(c.value);
    EXPECT_EQ(FrameShownAt(g, 20, 70), c.frame) << c.value;
  }
  p->Dim(true);
  g->PaintAll();
  // The last case left frame 4 showing. Frame n is painted with a red of 10 * n, so 40 at a
  // quarter is 10.
  EXPECT_NEAR(Red(g->PixelAt(20, 70)), 10, 1);  // frame 4 at a quarter
}

// On the real plug-in: automation moves Measure Mode, and the next press checks the new choice
// though the control itself was never told.
TEST(MeasureModePopupTest, CheckMarkFollowsAutomation) {
  MevoxPtr plug = MakeInstance();
  ASSERT_TRUE(plug);
  Automate(*plug, kMode, kReceiver);  // the receiver's view shows the popup
  IGraphics* g = plug->GetGUI();
  auto* p = dynamic_cast<IMyPopupMenu*>(g->GetControl(g->ControlIndexAt(350, 70)));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->mChoiceCount, 6);
  EXPECT_TRUE(p->mMenu.IsItemChecked(3));  // the default, "EBU R128 SL"
  MenuRecorder menus;
  menus.Install(g);
  Automate(*plug, kRMS_Mode, 4);
  Click(g, 350, 70);
  ASSERT_EQ(menus.shown, 1);
  EXPECT_STREQ(menus.last.ItemAt(4)->Text(), "VU");
  EXPECT_TRUE(menus.last.IsItemChecked(4));
  // The old mark has to go as well, since the menu object is kept between presses.
  EXPECT_FALSE(menus.last.IsItemChecked(3));

  menus.path = {5};
  Click(g, 350, 70);
  EXPECT_EQ(plug->MeasureMode(), 5);
  // Choice 5 is the last of six, 5 / 5 = 1.0 as a normalised value.
  EXPECT_EQ(p->mNormValue, 1.0);
}

}  // namespace
