// The A/B switch and the two radio rows, driven through the mouse.
#include <gtest/gtest.h>

#include "editor/switch_controls.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

using SwitchControlsTest = ProgramEditorTest;

// One row of the click table: the strip's frame count, the button to click with and the normalised
// values expected.
struct SwitchCase {
  int frames;
  const char* mods;
  std::vector<double> values;  // after each click, starting from 0
};

TEST_F(SwitchControlsTest, SwitchStepsForwardWithLeftAndBackWithRight) {
  // A step is 1 / (frames - 1), so three frames move by 0.5. Past either end the value wraps: a
  // right click at 0 goes to 1.0, and a left click at 1.0 goes to 0.
  const SwitchCase cases[] = {
      {2, "L", {1.0, 0.0, 1.0}},
      {2, "R", {1.0, 0.0}},
      {3, "L", {0.5, 1.0, 0.0}},
      {3, "R", {1.0, 0.5, 0.0}},
      {3, "C", {0.0, 0.0}},  // Command: forward, then back
  };
  for (const SwitchCase& sc : cases) {
    auto* s = new ISwitchControl2(plug.get(), 0, 0, kTestLevel, SizedStrip(20, 20, sc.frames));
    g->AddControl(s);
    s->TakeValueFromPlug(0.0);
    for (size_t i = 0; i < sc.values.size(); ++i) {
      Click(g, 5, 5, Mods(sc.mods));
      EXPECT_NEAR(s->mNormValue, sc.values[i], 1e-12) << sc.frames << " frames, " << sc.mods << ", click " << i;
    }
    // The switch of the next case sits at the same place, so this one is hidden to keep it from
    // taking the clicks.
    s->Conceal(true);
  }
}

TEST_F(SwitchControlsTest, UnchangedSwitchValueIsStillSent) {
  auto* s = new ISwitchControl2(plug.get(), 0, 0, kTestMode, SizedStrip(20, 20, 2));
  g->AddControl(s);
  Click(g, 5, 5, Mods("C"));
  EXPECT_EQ(s->mNormValue, 0.0);
  // The Command click steps forward and back within one press, and only the final value is sent:
  // one change, not two.
  EXPECT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestMode), 1);
}

TEST_F(SwitchControlsTest, TenFrameSwitchShowsTheLastFrameAfterNineStepsThenWraps) {
  auto* s = new ISwitchControl2(plug.get(), 0, 0, kTestLevel, SizedStrip(20, 20, 10));
  g->AddControl(s);
  s->TakeValueFromPlug(0.0);
  // Nine steps of 1/9 add up to the top only within rounding error, so the frame is compared here
  // and not the raw value.
  for (int i = 0; i < 9; ++i) Click(g, 5, 5);
  EXPECT_EQ(s->FrameForValue(), 10);
  Click(g, 5, 5);
  EXPECT_EQ(s->mNormValue, 0.0);
}

// Backwards, nine steps of 1/9 from 1.0 end a rounding error below 0: that is still the first
// frame, and only the next step wraps to the last.
TEST_F(SwitchControlsTest, TenFrameSwitchReachesTheFirstFrameBackwardsThenWraps) {
  auto* s = new ISwitchControl2(plug.get(), 0, 0, kTestLevel, SizedStrip(20, 20, 10));
  g->AddControl(s);
  s->TakeValueFromPlug(1.0);
  for (int i = 0; i < 9; ++i) Click(g, 5, 5, Mods("R"));
  EXPECT_EQ(s->FrameForValue(), 1);
  // The control may sit slightly below zero at this point, but the parameter is exactly at its
  // minimum.
  EXPECT_EQ(plug->ParamAt(kTestLevel)->Value(), 0.0);
  Click(g, 5, 5, Mods("R"));
  // The wrap sets the end value itself, so the rounding error of the earlier steps is gone and an
  // exact comparison holds.
  EXPECT_EQ(s->mNormValue, 1.0);
}

TEST_F(SwitchControlsTest, DoubleClickOnSwitchStepsTwice) {
  auto* s = new ISwitchControl2(plug.get(), 0, 0, kTestLevel, SizedStrip(20, 20, 3));
  g->AddControl(s);
  s->TakeValueFromPlug(0.0);
  // This control treats the second press as another step, 0 to 0.5 to 1.0, where the menus restore
  // their default.
  DoubleClick(g, 5, 5);
  EXPECT_EQ(s->mNormValue, 1.0);
}

// ---- radio rows ----

// Match Mode's rectangle with 60 by 32 buttons: gap (225 - 180) / 3 = 15.
IRadioButtonsControl_3* AddMatchButtons(IGraphics* g, IPlugBase* plug, int param,
                                        const IBitmapStrip& strip) {
  auto* r = new IRadioButtonsControl_3(plug, IRECT(114, 488, 339, 520), param, strip, strip, strip);
  g->AddControl(r);
  return r;
}

TEST_F(SwitchControlsTest, RadioButtonsAreLaidOutFromTheFirstBitmapAndHitTested) {
  IBitmapStrip first = SizedStrip(60, 32, 2);
  first.mScaleX = 2.0;  // the layout takes the pixel size, unscaled
  IRadioButtonsControl_3* r =
      AddMatchButtons(g, plug.get(), kTestLevel, first);
  ASSERT_EQ(r->mButtonRects.size(), 3u);
  // Each button starts 60 + 15 = 75 pixels after the one before, at 114, 189 and 264. The last
  // ends at 324, which leaves a gap of 15 up to the row's right edge at 339.
  EXPECT_EQ(r->mButtonRects[0], IRECT(114, 488, 174, 520));
  EXPECT_EQ(r->mButtonRects[1], IRECT(189, 488, 249, 520));
  EXPECT_EQ(r->mButtonRects[2], IRECT(264, 488, 324, 520));

  // Left and top edges belong to a button, right and bottom edges do not: 173 is inside the first
  // and 174 is not. Gaps give -1, including the one after the last button.
  const struct { int x, y, button; } hits[] = {
      {114, 488, 0}, {173, 519, 0}, {174, 500, -1}, {188, 500, -1}, {189, 500, 1},
      {323, 500, 2}, {324, 500, -1}, {300, 520, -1}, {338, 500, -1}};
  for (const auto& h : hits) EXPECT_EQ(r->ButtonAt(h.x, h.y), h.button) << h.x << "," << h.y;

  // Four snapshot buttons of 30 by 30 over 160 pixels: gap 10.
  IRadioButtonsControl_4_Special s(plug.get(), IRECT(120, 552, 280, 582), kTestLevel, SizedStrip(30, 30, 3),
                                   SizedStrip(50, 50, 3), SizedStrip(30, 30, 3), SizedStrip(30, 30, 3));
  ASSERT_EQ(s.mButtonRects.size(), 4u);
  // The second strip is 50 pixels wide, but all the buttons use the first strip's 30. With a gap
  // of (160 - 120) / 4 = 10, the fourth starts at 120 + 3 * 40 = 240.
  EXPECT_EQ(s.mButtonRects[3], IRECT(240, 552, 270, 582));
  EXPECT_EQ(s.ButtonAt(165, 560), 1);
  EXPECT_EQ(s.ButtonAt(155, 560), -1);
}

TEST_F(SwitchControlsTest, MatchButtonsPickTheButtonAndResendOnMisses) {
  IRadioButtonsControl_3* r = AddMatchButtons(g, plug.get(), kTestLevel, SizedStrip(60, 32, 2));
  Click(g, 300, 500);
  EXPECT_EQ(r->mNormValue, 1.0);
  // Level runs from 0 to 10 here, so the third button's 1.0 arrives as 10.
  EXPECT_EQ(plug->ParamAt(kTestLevel)->Value(), 10.0);
  Click(g, 120, 500);
  EXPECT_EQ(r->mNormValue, 0.0);
  Click(g, 180, 500);  // in the gap
  EXPECT_EQ(r->mNormValue, 0.0);
  // The click in the gap changes nothing but is sent like the other two, so the count is three.
  EXPECT_EQ(plug->mChanges.size(), 3u);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestLevel), 3);
}

TEST_F(SwitchControlsTest, OptionRestoresTheDefaultAndRightClickOpensThePrompt) {
  IRadioButtonsControl_3* r = AddMatchButtons(g, plug.get(), kTestLevel, SizedStrip(60, 32, 2));
  EntryRecorder entry;
  // The prompt opens and is counted but gets cancelled, so the two clicks below must leave the
  // value alone.
  entry.confirm = false;
  entry.Install(g);
  // Moves the value to 0 first, so that the default of 0.5 shows up as a change.
  Click(g, 120, 500);
  Click(g, 330, 500, Mods("Lo"));  // Level's default 5 is the middle button, wherever clicked
  EXPECT_EQ(r->mNormValue, 0.5);
  EXPECT_EQ(r->SelectedButton(), 1);

  const size_t sent = plug->mChanges.size();
  Click(g, 120, 500, Mods("R"));
  Click(g, 120, 500, Mods("C"));
  EXPECT_EQ(entry.shown, 2);
  EXPECT_EQ(r->mNormValue, 0.5);
  // A cancelled prompt sends nothing at all, unlike a click that misses the buttons.
  EXPECT_EQ(plug->mChanges.size(), sent);

  entry.confirm = true;
  entry.text = "10";
  Click(g, 120, 500, Mods("R"));
  EXPECT_EQ(r->mNormValue, 1.0);
}

// Option wins over the button under the pointer and over the right button: the default is
// pushed once, and no button is picked and no prompt opens after it.
TEST_F(SwitchControlsTest, OptionClickOnAMatchButtonPushesTheDefaultOnceAndNothingElse) {
  IRadioButtonsControl_3* r = AddMatchButtons(g, plug.get(), kTestLevel, SizedStrip(60, 32, 2));
  EntryRecorder entry;
  entry.text = "10";
  entry.Install(g);
  for (const char* mods : {"Lo", "Ro", "Co"}) {
    // Puts the value at 1.0 before each round. Picking this button again or confirming the
    // prompt's 10 would also give 1.0, so reading 0.5 afterwards can only come from the default.
    Click(g, 300, 500);  // the third button
    ASSERT_EQ(r->mNormValue, 1.0);
    const size_t changes = plug->mChanges.size();
    const int sent = plug->CountHost(kHostValueChanged, kTestLevel);
    Click(g, 300, 500, Mods(mods));
    EXPECT_EQ(r->mNormValue, 0.5) << mods;
    // One change per click; a pick or a prompt following the default would have raised the count
    // further.
    EXPECT_EQ(plug->mChanges.size(), changes + 1) << mods;
    EXPECT_EQ(plug->mChanges.back().plain, 5.0) << mods;
    EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestLevel), sent + 1) << mods;
  }
  EXPECT_EQ(entry.shown, 0);
}

TEST_F(SwitchControlsTest, SnapshotButtonsIgnoreOptionAndTheRightButton) {
  auto* s = new IRadioButtonsControl_4_Special(plug.get(), IRECT(120, 552, 280, 582), kTestLevel,
                                               SizedStrip(30, 30, 3), SizedStrip(30, 30, 3),
                                               SizedStrip(30, 30, 3), SizedStrip(30, 30, 3));
  g->AddControl(s);
  EntryRecorder entry;
  entry.Install(g);
  Click(g, 205, 560, Mods("Lo"));
  // The buttons are 40 pixels apart from 120, so 205 falls in the third one, 200 to 230. Option
  // does not bring the default back here.
  EXPECT_EQ(s->SelectedButton(), 2);
  Click(g, 245, 560, Mods("R"));
  EXPECT_EQ(s->SelectedButton(), 3);
  EXPECT_EQ(entry.shown, 0);
  // With four buttons the position is 0.6 * 3 = 1.8, which rounds to button 2.
  s->TakeValueFromPlug(0.6);  // between two buttons: the nearer
  EXPECT_EQ(s->SelectedButton(), 2);
}

TEST_F(SwitchControlsTest, SnapshotButtonsShowFilledAndSelectedFrames) {
  const IBitmapStrip strip = PaintedStrip(30, 30, NumberedColors(3));
  auto* s = new IRadioButtonsControl_4_Special(plug.get(), IRECT(120, 552, 280, 582), kTestLevel,
                                               strip, strip, strip, strip);
  g->AddControl(s);
  // A value of 1/3 selects the second button, whose slot is left empty on purpose.
  s->TakeValueFromPlug(1.0 / 3.0);
  s->SetSlotFilled(0, true);
  s->SetSlotFilled(2, true);
  const int frames[] = {FrameShownAt(g, 135, 567), FrameShownAt(g, 175, 567),
                        FrameShownAt(g, 215, 567), FrameShownAt(g, 255, 567)};
  // Frame 1 is an empty slot, frame 2 a filled one and frame 3 the selected one. The second button
  // shows 3 although its slot is empty, so selection comes before the filled mark.
  EXPECT_EQ(std::vector<int>(frames, frames + 4), (std::vector<int>{2, 3, 2, 1}));

  // A mark set from the plug-in side shows at the next redraw tick.
  g->Tick();
  // The tick before this clears what was still waiting to be drawn, so the dirty flag checked next
  // comes from the new mark.
  s->SetSlotFilled(3, true);
  EXPECT_TRUE(s->IsDirty());
  g->Tick();
  // Red is ten times the frame number, so adding 5 and dividing by 10 gives the nearest frame. The
  // pixel is read without a full repaint, which shows that the tick did the drawing.
  EXPECT_EQ((Red(g->PixelAt(255, 567)) + 5) / 10, 2);
  s->SetSlotFilled(7, true);  // no such slot
}

TEST_F(SwitchControlsTest, MatchButtonsShowTheSelectedButtonAndFadeWhenDimmed) {
  const IBitmapStrip strip = PaintedStrip(60, 32, NumberedColors(2));
  IRadioButtonsControl_3* r = AddMatchButtons(g, plug.get(), kTestLevel, strip);
  r->TakeValueFromPlug(0.5);
  EXPECT_EQ(FrameShownAt(g, 140, 500), 1);
  EXPECT_EQ(FrameShownAt(g, 220, 500), 2);
  r->Dim(true);
  g->PaintAll();
  // The middle button shows frame 2, whose red is 20; a quarter of that is 5.
  EXPECT_NEAR(Red(g->PixelAt(220, 500)), 5, 1);  // 20 at a quarter
}

// On the real plug-in: the first press of a double click recalls the snapshot (the button is
// down); the double click then selects the default, the first, without recalling it.
TEST(SnapshotSelectorTest, DoubleClickSelectsThenFallsBackToTheFirstWithoutRecall) {
  MevoxPtr plug = MakeInstance();
  ASSERT_TRUE(plug);
  IGraphics* g = plug->GetGUI();
  auto* s = new IRadioButtonsControl_4_Special(plug.get(), IRECT(120, 552, 280, 582), kSnapShot,
                                               SizedStrip(30, 30, 3), SizedStrip(30, 30, 3),
                                               SizedStrip(30, 30, 3), SizedStrip(30, 30, 3));
  g->AddControl(s);
  // The two slots hold different gains, so the gain difference at the end tells which snapshot was
  // recalled last.
  Internals(*plug).mSnapshotGainDb[0] = -3.0;
  Internals(*plug).mSnapshotGainDb[2] = 5.0;
  g->OnMouseDown(205, 560, Mods("L"));
  EXPECT_EQ(plug->Snapshot(), 2);
  // The press alone selects snapshot 2 and brings in its gain, before the button is released.
  EXPECT_EQ(plug->GainDiffDb(), 5.0);
  g->OnMouseUp(205, 560, IMouseMod());
  g->OnMouseDblClick(205, 560, Mods("L"));
  g->OnMouseUp(205, 560, IMouseMod());
  EXPECT_EQ(s->SelectedButton(), 0);
  EXPECT_EQ(plug->Snapshot(), 0);
  // The selection is back at the first snapshot, but the gain is still slot 2's 5.0; recalling
  // slot 0 would have made it -3.0.
  EXPECT_EQ(plug->GainDiffDb(), 5.0);
}

}  // namespace
