// The kit's own controls: switch, panel, knob base.
#include <gtest/gtest.h>

#include <memory>

#include "kit/kit_controls.h"
#include "support/test_plug.h"

namespace {

// Only the sizes are filled in, with no picture behind them, which is enough where a test looks at
// values and rectangles. The frames are stacked, so mPixelHeight is the sum of all frames; a
// control made from two frames of 10 is still 10 high.
IBitmapStrip FakeStrip(int frames, int w = 20, int h = 10) {
  IBitmapStrip s;
  s.mPixelWidth = w;
  s.mPixelHeight = h * frames;
  s.mFrameCount = frames;
  return s;
}

using KitControlsTest = EditorTest;

TEST_F(KitControlsTest, SwitchStepsForwardOnAnyClickAndWraps) {
  auto* s = new ISwitchControl(plug.get(), 10, 10, kTestMode, FakeStrip(2));
  EXPECT_EQ(s->mDrawRect, IRECT(10, 10, 30, 20));
  g->AddControl(s);
  g->OnMouseDown(15, 15, LeftButton());
  g->OnMouseUp(15, 15, IMouseMod());
  EXPECT_EQ(s->mNormValue, 1.0);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 1.0);
  IMouseMod right;
  right.rightButton = true;
  g->OnMouseDown(15, 15, right);
  g->OnMouseUp(15, 15, IMouseMod());
  EXPECT_EQ(s->mNormValue, 0.0);
  EXPECT_EQ(plug->mChanges.size(), 2u);
  // Each press is one complete edit for the host: one begin, one change, one end. The right button
  // counts like the left.
  EXPECT_EQ(plug->CountHost(kHostEditBegin, kTestMode), 2);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestMode), 2);
}

TEST_F(KitControlsTest, SwitchWithThreeFramesAndDoubleClick) {
  auto* s = new ISwitchControl(plug.get(), 10, 10, -1, FakeStrip(3));
  g->AddControl(s);
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    g->OnMouseDown(15, 15, LeftButton());
    g->OnMouseUp(15, 15, IMouseMod());
    seen.push_back(s->mNormValue);
  }
  // Three frames lie 0.5 apart, so the third press passes the end and wraps to 0.0.
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0, 0.0, 0.5}));
  g->OnMouseDblClick(15, 15, LeftButton());  // a second press
  EXPECT_EQ(s->mNormValue, 1.0);
}

TEST_F(KitControlsTest, SwitchWithTenFramesReachesTheLastFrameBeforeWrapping) {
  auto* s = new ISwitchControl(plug.get(), 10, 10, -1, FakeStrip(10));
  g->AddControl(s);
  // Presses with a null modifier pointer must work. Each one adds a ninth, and nine ninths added
  // in floating point need not be exactly 1.0; the last frame must be reached all the same, and
  // only the tenth press may wrap.
  for (int i = 0; i < 9; ++i) s->HandlePress(0, 0, nullptr);
  EXPECT_EQ(s->FrameForValue(), 10);
  s->HandlePress(0, 0, nullptr);
  EXPECT_EQ(s->mNormValue, 0.0);
}

TEST_F(KitControlsTest, PanelFillsItsRectangle) {
  g->AddControl(new IPanelControl(plug.get(), IRECT(5, 5, 15, 15), IColor(255, 10, 20, 30)));
  g->PaintAll();
  EXPECT_EQ(g->PixelAt(5, 5), 0xff0a141eu);
  // Right and bottom are exclusive, so (15, 15) is already ground.
  EXPECT_EQ(g->PixelAt(15, 15), 0xff000000u);
}

TEST_F(KitControlsTest, KnobDragsVerticallyWithItsGearing) {
  auto* k = new IKnobControl(plug.get(), IRECT(0, 0, 100, 100), kTestLevel);
  EXPECT_EQ(k->mDragAxis, IKnobControl::kVertical);
  EXPECT_EQ(k->mDragScale, 4.0);
  g->AddControl(k);
  k->mNormValue = 0.5;
  IMouseMod none;
  // Up is negative and raises the value: 40 / 100 / 4 = 0.1, from 0.5 to 0.6.
  k->HandleDragMove(0, 0, 0, -40, &none);  // 40 px up of 100, gearing 4
  EXPECT_DOUBLE_EQ(k->mNormValue, 0.6);
  IMouseMod shift;
  shift.shiftKey = true;
  // Shift makes the drag ten times finer: 40 px down takes off 0.01 instead of 0.1.
  k->HandleDragMove(0, 0, 0, 40, &shift);
  EXPECT_DOUBLE_EQ(k->mNormValue, 0.59);
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestLevel)->Value(), 5.9);
  // Each wheel step adds 0.01, so two steps lead from 0.59 to 0.61.
  k->HandleWheel(0, 0, &none, 2);
  EXPECT_DOUBLE_EQ(k->mNormValue, 0.61);
  // 1000 px would add 2.5; the value is held at 1.0.
  k->HandleDragMove(0, 0, 0, -1000, &none);
  EXPECT_EQ(k->mNormValue, 1.0);
}

}  // namespace
