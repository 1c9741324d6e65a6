// The DriveFX knob and the value fields on the real plug-in's parameters, driven through the
// mouse: stepped drags with collected movement, both wheels, Option, prompts and painting.
#include <gtest/gtest.h>

#include <memory>

#include "editor/value_controls.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

// Sends mouse events to controls added over the concealed plug-in layout, then reads back
// parameters, prompts and painted pixels. A control's own value and its parameter's value are
// separate state: TakeValueFromPlug sets the first in normalised units, SetPlain the second in
// plain units, and PushParamToControls brings a plain value to the controls. Several tests
// therefore set both before they press. The DriveFX knob and the RefLevel field move in steps and
// collect drag movement that is too small for one, while the Latency field moves continuously.
const IRECT kKnobRect(95, 279, 197, 381);

// Each helper adds a control the way the open editor shows it: holding its parameter's value.
class ValueControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plug = MakeInstance();
    ASSERT_TRUE(plug);
    g = plug->GetGUI();
    ConcealPluginLayout(g);
  }

  // The default strip is as large as the knob's rectangle and has 101 frames. The push comes after
  // AddControl, since only a control that g already holds can receive it.
  IKnobMultiControlTextStepped* AddKnob(const IBitmapStrip& strip = SizedStrip(102, 102, 101)) {
    auto* k = new IKnobMultiControlTextStepped(plug.get(), kKnobRect, kDriveFX, strip, WhiteText(16, IText::kAlignCenter, IText::kVAlignTop));
    g->AddControl(k);
    Internals(*plug).PushParamToControls(kDriveFX, Plain(kDriveFX));
    return k;
  }
  // The RefLevel field: 70 by 24 at (16, 141).
  IParameterButtonStepped* AddRefLevel() {
    auto* b = new IParameterButtonStepped(plug.get(), 16, 141, kRefLevel, SizedStrip(70, 24, 1), WhiteText(14));
    g->AddControl(b);
    Internals(*plug).PushParamToControls(kRefLevel, Plain(kRefLevel));
    return b;
  }
  // The Latency field: 74 by 22 at (163, 62).
  IParameterButton* AddLatency() {
    auto* b = new IParameterButton(plug.get(), 163, 62, kLatency, SizedStrip(74, 22, 1), WhiteText(14));
    g->AddControl(b);
    Internals(*plug).PushParamToControls(kLatency, Plain(kLatency));
    return b;
  }
  double Plain(int id) const { return plug->ParamAt(id)->Value(); }
  // Single-pixel upward drag events inside one press.
  void DragUp(int x, int y, int pixels, const IMouseMod& mod) {
    // Upward movement is a negative y distance. The pixels go out as separate events, because one
    // event of the whole distance would not show that small movements add up.
    for (int i = 0; i < pixels; ++i) g->OnMouseDrag(x, y, 0, -1, mod);
  }

  MevoxPtr plug;
  IGraphics* g = nullptr;
};

// The knob's text rectangle is a 24 pixel band across its full width, starting 46 pixels down: 279
// + 46 = 325. Its style comes out at 15 points although 16 was passed in, while the field keeps
// its 14. The field uses one rectangle for drawing, text and prompt.
TEST_F(ValueControlsTest, KnobGeometryFollowsItsRectangleAndStyle) {
  IKnobMultiControlTextStepped* k = AddKnob();
  EXPECT_EQ(k->mTextRect, IRECT(95, 325, 197, 349));
  EXPECT_EQ(k->mBitmapRect, IRECT(95, 279, 197, 381));
  EXPECT_EQ(k->mTextStyle.mPointSize, 15);
  EXPECT_EQ(k->mEntryMaxChars, 7);
  EXPECT_FALSE(k->mPromptOff);
  IParameterButtonStepped* b = AddRefLevel();
  EXPECT_EQ(b->mDrawRect, IRECT(16, 141, 86, 165));
  EXPECT_EQ(b->mTextRect, b->mDrawRect);
  EXPECT_EQ(b->mPromptRect, b->mDrawRect);
  EXPECT_EQ(b->mTextStyle.mPointSize, 14);
  EXPECT_EQ(b->mEntryMaxChars, 8);
  EXPECT_EQ(b->mDisplayParam, kRefLevel);
}

struct StepCase {
  const char* mods;
  // How many single-pixel drag events it takes until the knob moves by step.
  int pixelsPerStep;
  double step;
};

// With "L", eight pixels leave the knob at 0 dB and the ninth makes it 1 dB; the next eight leave
// it there and the ninth makes it 2 dB. The second round needs the full count again, so a step
// uses up what was collected. Shift together with Control acts as Shift alone.
TEST_F(ValueControlsTest, KnobDragTakesOneStepPerCollectedMovement) {
  const StepCase cases[] = {{"L", 9, 1.0}, {"Ls", 5, 0.1}, {"Lc", 7, 3.0}, {"Lsc", 5, 0.1}};
  for (const StepCase& sc : cases) {
    IKnobMultiControlTextStepped* k = AddKnob();
    k->TakeValueFromPlug(0.5);
    // The parameter still holds the two steps of the case before, so it goes back to 0 dB, the
    // middle of the range, like the control.
    plug->ParamAt(kDriveFX)->SetPlain(0.0);
    const IMouseMod mod = Mods(sc.mods);
    g->OnMouseDown(140, 300, mod);
    for (int stepNo = 1; stepNo <= 2; ++stepNo) {
      DragUp(140, 300, sc.pixelsPerStep - 1, mod);
      EXPECT_NEAR(Plain(kDriveFX), (stepNo - 1) * sc.step, 1e-9) << sc.mods << " step " << stepNo;
      DragUp(140, 300, 1, mod);
      EXPECT_NEAR(Plain(kDriveFX), stepNo * sc.step, 1e-9) << sc.mods << " step " << stepNo;
    }
    g->OnMouseUp(140, 300, IMouseMod());
    // The next case adds another knob on the same rectangle and parameter, so this one must be out
    // of the way.
    k->Conceal(true);
  }
}

TEST_F(ValueControlsTest, CollectedMovementSurvivesTheRelease) {
  AddKnob()->TakeValueFromPlug(0.5);
  int sent = 0;
  plug->SetHostCallback([&](HostNotification kind, int index, double) {
    sent += kind == kHostValueChanged && index == kDriveFX;
  });
  g->OnMouseDown(140, 300, Mods("L"));
  DragUp(140, 300, 5, Mods("L"));
  g->OnMouseUp(140, 300, IMouseMod());
  EXPECT_NEAR(Plain(kDriveFX), 0.0, 1e-9);
  EXPECT_EQ(sent, 6);  // the press and every drag event reach the host, moved or not
  g->OnMouseDown(140, 300, Mods("L"));
  // 5 pixels from the first drag and 4 from this one make the 9 that a 1 dB step needs.
  DragUp(140, 300, 4, Mods("L"));
  EXPECT_NEAR(Plain(kDriveFX), 1.0, 1e-9);
  g->OnMouseUp(140, 300, IMouseMod());
}

// A press is a drag without movement, so it spends what an earlier drag collected, in the
// press's own step: 5 pixels are not enough for 1 dB but give 0.1 dB with Shift, once.
TEST_F(ValueControlsTest, APressSpendsMovementCollectedEarlier) {
  AddKnob()->TakeValueFromPlug(0.5);
  g->OnMouseDown(140, 300, Mods("L"));
  DragUp(140, 300, 5, Mods("L"));
  g->OnMouseUp(140, 300, IMouseMod());
  EXPECT_NEAR(Plain(kDriveFX), 0.0, 1e-9);
  Click(g, 140, 300, Mods("Ls"));
  EXPECT_NEAR(Plain(kDriveFX), 0.1, 1e-9);
  Click(g, 140, 300, Mods("Ls"));
  EXPECT_NEAR(Plain(kDriveFX), 0.1, 1e-9);
}

// Movement past either end of the range is not collected: turning back moves the knob at once,
// also in a later drag.
TEST_F(ValueControlsTest, MovementPastTheEndOfTheRangeIsNotCollected) {
  IKnobMultiControlTextStepped* k = AddKnob();
  IParameterButtonStepped* ref = AddRefLevel();
  k->TakeValueFromPlug(1.0);
  plug->ParamAt(kDriveFX)->SetPlain(24.0);
  g->OnMouseDown(140, 300, Mods("L"));
  DragUp(140, 300, 300, Mods("L"));
  EXPECT_NEAR(Plain(kDriveFX), 24.0, 1e-9);
  g->OnMouseUp(140, 300, IMouseMod());
  g->OnMouseDown(140, 300, Mods("L"));
  // Nine pixels are what a step takes from rest, so none of the 300 pushed against the top had to
  // be undone first.
  for (int i = 0; i < 9; ++i) g->OnMouseDrag(140, 300, 0, 1, Mods("L"));
  EXPECT_NEAR(Plain(kDriveFX), 23.0, 1e-9);
  g->OnMouseUp(140, 300, IMouseMod());

  // The RefLevel field at its bottom, dragged further down, then up: 70 * 8 / 48 = 11.7 pixels
  // a dB.
  ref->TakeValueFromPlug(0.0);
  plug->ParamAt(kRefLevel)->SetPlain(-48.0);
  g->OnMouseDown(20, 150, Mods("L"));
  g->OnMouseDrag(20, 150, 0, 500, Mods("L"));
  // 6 pixels are 0.51 of a dB by that figure, which already counts as a whole step. If the 500
  // pixels downwards had been collected, the field would stay at -48.
  g->OnMouseDrag(20, 150, 0, -6, Mods("L"));
  EXPECT_NEAR(Plain(kRefLevel), -47.0, 1e-9);
  g->OnMouseUp(20, 150, IMouseMod());
}

// A press without movement must not round the automated -18.04 to the grid. The wheel adds 1 dB
// and then rounds, -17.04 to -17, which is (48 - 17) / 48 = 31/48 of the range.
TEST_F(ValueControlsTest, PressKeepsAnOffGridValueAndTheWheelSnapsIt) {
  IParameterButtonStepped* b = AddRefLevel();
  Automate(*plug, kRefLevel, -18.04);
  Internals(*plug).PushParamToControls(kRefLevel, -18.04);
  Click(g, 20, 150);
  EXPECT_NEAR(Plain(kRefLevel), -18.04, 1e-9);
  g->OnMouseWheel(20, 150, IMouseMod(), 1);
  EXPECT_NEAR(Plain(kRefLevel), -17.0, 1e-9);
  EXPECT_NEAR(b->mNormValue, 31.0 / 48.0, 1e-12);
}

// The result lands on a multiple of the step in use: -17 with Control goes to -14, whose nearest
// multiple of 3 is -15. Results outside the range are held at its ends, so -0.5 + 1 gives 0 and
// -47.5 - 3 gives -48.
TEST_F(ValueControlsTest, RefLevelWheelStepsOnTheGrid) {
  const struct { double from; const char* mods; int steps; double to; } cases[] = {
      {-18.0, "", 1, -17.0},  {-18.0, "s", 1, -17.9}, {-18.0, "c", 1, -15.0},
      {-18.0, "sc", 1, -17.9}, {-17.0, "c", 1, -15.0}, {-0.5, "", 1, 0.0},
      {-47.5, "c", -1, -48.0}, {-18.0, "", -3, -21.0}};
  AddRefLevel();
  for (const auto& c : cases) {
    plug->ParamAt(kRefLevel)->SetPlain(c.from);
    Internals(*plug).PushParamToControls(kRefLevel, c.from);
    g->OnMouseWheel(20, 150, Mods(c.mods), c.steps);
    EXPECT_NEAR(Plain(kRefLevel), c.to, 1e-9) << c.from << " " << c.mods << " " << c.steps;
  }
}

TEST_F(ValueControlsTest, WheelCountsAsAClickAndLeavesTheButtonUp) {
  AddRefLevel();
  IParameterButton* latency = AddLatency();
  for (int x : {20, 170}) {
    // Set by hand before each turn of the wheel, so that finding it false shows the wheel event
    // itself released the button.
    g->mButtonHeld = true;
    g->OnMouseWheel(x, x == 20 ? 150 : 70, IMouseMod(), 1);
    EXPECT_FALSE(g->mButtonHeld);
  }
  EXPECT_NEAR(latency->mNormValue, 0.01, 1e-12);
}

// A plain drag covers the whole range in 88 pixels, so 22 give 0.25. Shift makes that ten times
// finer, Control twice as coarse, and with both held Shift wins: 44 / 88 / 10 = 0.05.
TEST_F(ValueControlsTest, ContinuousFieldMovesInNormalisedUnits) {
  IParameterButton* b = AddLatency();
  const struct { const char* mods; int pixels; double moved; } cases[] = {
      {"L", 22, 0.25}, {"Ls", 22, 0.025}, {"Lc", 22, 0.5}, {"Lsc", 44, 0.05}};
  for (const auto& c : cases) {
    b->TakeValueFromPlug(0.0);
    g->OnMouseDown(170, 70, Mods(c.mods));
    g->OnMouseDrag(170, 70, 0, -c.pixels, Mods(c.mods));
    g->OnMouseUp(170, 70, IMouseMod());
    EXPECT_NEAR(b->mNormValue, c.moved, 1e-12) << c.mods;
  }
  g->OnMouseDown(170, 70, Mods("L"));
  g->OnMouseDrag(170, 70, 0, 1000, Mods("L"));
  EXPECT_EQ(b->mNormValue, 0.0);
  g->OnMouseUp(170, 70, IMouseMod());

  // Two wheel steps of 0.01 would reach 1.015, so the value is held at 1. A step is 0.001 with
  // Shift and 0.05 with Control.
  b->TakeValueFromPlug(0.995);
  g->OnMouseWheel(170, 70, IMouseMod(), 2);
  EXPECT_EQ(b->mNormValue, 1.0);
  b->TakeValueFromPlug(0.5);
  g->OnMouseWheel(170, 70, Mods("s"), 1);
  EXPECT_NEAR(b->mNormValue, 0.501, 1e-12);
  g->OnMouseWheel(170, 70, Mods("c"), -1);
  EXPECT_NEAR(b->mNormValue, 0.451, 1e-12);
}

TEST_F(ValueControlsTest, OptionClickAndDoubleClickRestoreTheDefault) {
  IKnobMultiControlTextStepped* k = AddKnob();
  IParameterButtonStepped* ref = AddRefLevel();
  IParameterButton* latency = AddLatency();
  k->TakeValueFromPlug(1.0);
  ref->TakeValueFromPlug(0.0);
  latency->TakeValueFromPlug(1.0);
  // These three points lie near the lower right corners, away from the text of the knob, to show
  // that the whole rectangle of a control takes the click.
  Click(g, 190, 375, Mods("Lo"));
  Click(g, 80, 160, Mods("Lo"));
  Click(g, 236, 83, Mods("Lo"));
  EXPECT_NEAR(Plain(kDriveFX), 0.0, 1e-9);
  EXPECT_NEAR(Plain(kRefLevel), -18.0, 1e-9);
  EXPECT_EQ(Plain(kLatency), 0.0);

  k->TakeValueFromPlug(1.0);
  ref->TakeValueFromPlug(0.0);
  DoubleClick(g, 140, 300);
  DoubleClick(g, 20, 150);
  EXPECT_NEAR(Plain(kDriveFX), 0.0, 1e-9);
  EXPECT_NEAR(Plain(kRefLevel), -18.0, 1e-9);
}

TEST_F(ValueControlsTest, RightClickOpensThePromptOverTheValueText) {
  AddKnob();
  AddRefLevel();
  EntryRecorder entry;
  entry.text = "6";
  entry.Install(g);
  // The click is above the knob's text, yet the prompt opens over the text rectangle and starts
  // with the parameter's current value.
  Click(g, 140, 290, Mods("R"));
  EXPECT_EQ(entry.last.rect, IRECT(95, 325, 197, 349));
  EXPECT_EQ(entry.last.maxChars, 7);
  EXPECT_EQ(entry.last.initialText, "0.0");
  EXPECT_NEAR(Plain(kDriveFX), 6.0, 1e-9);

  entry.text = "-6k";  // reads as -6000, held at the bottom of the range
  Click(g, 20, 150, Mods("C"));
  EXPECT_EQ(entry.last.rect, IRECT(16, 141, 86, 165));
  EXPECT_EQ(entry.last.maxChars, 8);
  EXPECT_NEAR(Plain(kRefLevel), -48.0, 1e-9);
  EXPECT_EQ(entry.shown, 2);
}

TEST_F(ValueControlsTest, KnobFrameFollowsTheControlAndTextFollowsTheParameter) {
  // Frame n is painted with red 2n, which lets FrameShownAt tell the frames apart. They count from
  // 1, so a value of 0.5 shows frame 1 + 100 x 0.5 = 51.
  IKnobMultiControlTextStepped* k = AddKnob(PaintedStrip(10, 10, NumberedColors(101, 2)));
  k->TakeValueFromPlug(0.5);
  EXPECT_EQ(FrameShownAt(g, 100, 285, 2), 51);
  k->TakeValueFromPlug(0.0);
  EXPECT_EQ(FrameShownAt(g, 100, 285, 2), 1);
  // 100 x 0.006 = 0.6 rounds half up to the second frame; 0.004 stays on the first.
  k->TakeValueFromPlug(0.006);
  EXPECT_EQ(FrameShownAt(g, 100, 285, 2), 2);
  k->TakeValueFromPlug(0.004);
  EXPECT_EQ(FrameShownAt(g, 100, 285, 2), 1);
  k->TakeValueFromPlug(1.0);
  EXPECT_EQ(FrameShownAt(g, 100, 285, 2), 101);
  // The last frame has red 101 x 2 = 202, and a dimmed knob's bitmap shows a quarter of it, about
  // 50; dimmed value text keeps half.
  k->Dim(true);
  g->PaintAll();
  EXPECT_NEAR(Red(g->PixelAt(100, 285)), 202 / 4, 1);
}

// Each control shows its parameter's plain value, not its own value, in its text rectangle.
TEST_F(ValueControlsTest, ValueTextIsTheParametersPlainValueInTheTextRectangle) {
  IKnobMultiControlTextStepped* k = AddKnob();
  IParameterButtonStepped* ref = AddRefLevel();
  IParameterButton* latency = AddLatency();
  // Only the parameters are set and nothing is pushed, so the controls keep their old values and
  // the expected texts can come from the parameters alone.
  plug->ParamAt(kDriveFX)->SetPlain(6.5);
  plug->ParamAt(kRefLevel)->SetPlain(-7.5);
  plug->ParamAt(kLatency)->SetPlain(256);
  const IText knobStyle = WhiteText(15, IText::kAlignCenter, IText::kVAlignTop);
  EXPECT_EQ(PixelsUnlikeText(g, k, knobStyle, "6.5", IRECT(95, 325, 197, 349)), 0);
  EXPECT_EQ(PixelsUnlikeText(g, ref, WhiteText(14), "-7.5", IRECT(16, 141, 86, 165)), 0);
  EXPECT_EQ(PixelsUnlikeText(g, latency, WhiteText(14), "256", IRECT(163, 62, 237, 84)), 0);
  // A wrong text in the right place is told apart.
  EXPECT_GT(PixelsUnlikeText(g, latency, WhiteText(14), "255", IRECT(163, 62, 237, 84)), 0);
}

// The brightest pixel is compared because the edges of the glyphs are blended and darker. Half of
// white's 255 is 127.5, hence the bounds 120 and 128.
TEST_F(ValueControlsTest, DimmedValueTextIsDrawnAtHalfAlpha) {
  IParameterButtonStepped* b = AddRefLevel();
  EXPECT_GT(BrightestRedIn(g, b->mTextRect), 240);
  b->Dim(true);
  const int dimmed = BrightestRedIn(g, b->mTextRect);
  EXPECT_GE(dimmed, 120);
  EXPECT_LE(dimmed, 128);
}

// The 12 pixels to the right give one step up from the default of -18 dB. The 100 pixels upwards
// in the same event would be over 8 dB if the vertical distance counted too.
TEST_F(ValueControlsTest, HorizontalDragMovesRightwardsUp) {
  IParameterButtonStepped* b = AddRefLevel();
  b->mDragAxis = IKnobControl::kHorizontal;
  g->OnMouseDown(20, 150, Mods("L"));
  // Range 70 pixels, gearing 8: one dB is 70 * 8 / 48 = 11.7 pixels.
  g->OnMouseDrag(20, 150, 12, -100, Mods("L"));
  EXPECT_NEAR(Plain(kRefLevel), -17.0, 1e-9);
  g->OnMouseUp(20, 150, IMouseMod());
}

}  // namespace
