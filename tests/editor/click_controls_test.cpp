// Action buttons, the parameter push button and the level display, driven through the mouse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "editor/click_controls.h"
#include "support/controls_fixture.h"

namespace {

using ClickControlsTest = ProgramEditorTest;

// Keeps the ids in the order they were sent, so comparing with an expected vector checks order and
// count together.
std::vector<int> ChangeIds(const TestPlug& plug) {
  std::vector<int> ids;
  for (const TestPlug::Change& c : plug.mChanges) ids.push_back(c.id);
  return ids;
}

TEST_F(ClickControlsTest, ClickSendsItsActionOnceWithTheButtonDownAndShowsPressedFrame) {
  auto* c = new IClickControl(plug.get(), 285, 552, 42, SizedStrip(50, 30, 2));
  g->AddControl(c);
  // The rectangle comes from the position plus the size of one frame, not of the whole two-frame
  // strip: 285 + 50 = 335 and 552 + 30 = 582.
  EXPECT_EQ(c->mDrawRect, IRECT(285, 552, 335, 582));
  EXPECT_EQ(c->mHitRect, c->mDrawRect);

  g->OnMouseDown(300, 560, Mods("Ls"));
  ASSERT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->mChanges[0].id, 42);
  EXPECT_TRUE(plug->mChanges[0].buttonHeld);
  EXPECT_TRUE(plug->mChanges[0].shift);
  // Frames count from 1, so in a two-frame strip 1 is the resting picture and 2 the pressed one.
  EXPECT_EQ(c->FrameForValue(), 2);
  g->OnMouseUp(300, 560, IMouseMod());
  EXPECT_EQ(c->FrameForValue(), 1);
  // Still one change after the release: the action goes out on the press, and letting go only
  // restores the picture.
  EXPECT_EQ(plug->mChanges.size(), 1u);
  EXPECT_TRUE(plug->mHostEvents.empty());  // actions never reach the host
}

TEST_F(ClickControlsTest, DoubleClickOnClickControlPressesAgainWithTheFlagClear) {
  auto* c = new IClickControl(plug.get(), 0, 0, 41, SizedStrip(20, 20, 2));
  g->AddControl(c);
  g->OnMouseDown(5, 5, Mods("L"));
  g->OnMouseUp(5, 5, IMouseMod());
  // The double click takes the place of a second mouse-down, so the control sees down, up, double
  // click, up. Both presses send 41, and only buttonHeld tells them apart.
  g->OnMouseDblClick(5, 5, Mods("L"));
  EXPECT_EQ(c->FrameForValue(), 2);
  g->OnMouseUp(5, 5, IMouseMod());
  EXPECT_EQ(c->FrameForValue(), 1);
  ASSERT_EQ(ChangeIds(*plug), (std::vector<int>{41, 41}));
  EXPECT_TRUE(plug->mChanges[0].buttonHeld);
  EXPECT_FALSE(plug->mChanges[1].buttonHeld);
}

TEST_F(ClickControlsTest, ClickControlWithoutActionStillShowsItsPress) {
  // With -1 as the action the press has nothing to send, yet the frame must still go to 2 while
  // the button is down.
  auto* c = new IClickControl(plug.get(), 0, 0, -1, SizedStrip(20, 20, 2));
  g->AddControl(c);
  g->OnMouseDown(5, 5, Mods("R"));
  EXPECT_EQ(c->FrameForValue(), 2);
  g->OnMouseUp(5, 5, IMouseMod());
  EXPECT_TRUE(plug->mChanges.empty());
}

TEST_F(ClickControlsTest, OtherActionControlsSendOnlyOnTheFirstPress) {
  auto* latency = new IClickControl1(plug.get(), 0, 0, 40, SizedStrip(20, 20, 2));
  auto* help = new IBitmapControlClick(plug.get(), 100, 0, SizedStrip(20, 20, 1), 39);
  auto* area = new IInvisibleClickControl(plug.get(), IRECT(200, 0, 220, 20), 38);
  g->AddControl(latency);
  g->AddControl(help);
  g->AddControl(area);
  // Each x lies 5 pixels inside one of the 20-pixel controls at 0, 100 and 200. A double click
  // sends one id per control here, where an IClickControl would send two.
  for (int x : {5, 105, 205}) DoubleClick(g, x, 5, Mods("C"));
  EXPECT_EQ(ChangeIds(*plug), (std::vector<int>{40, 39, 38}));
  // The measurement button's light belongs to the plug-in.
  EXPECT_EQ(latency->FrameForValue(), 1);
  latency->TakeValueFromPlug(1.0);
  EXPECT_EQ(latency->FrameForValue(), 2);
  // The light was set to 2 by the plug-in's value, and a click must leave it there.
  Click(g, 5, 5);
  EXPECT_EQ(latency->FrameForValue(), 2);
}

TEST_F(ClickControlsTest, NegativeIdsAreSentOnlyByThePicture) {
  g->AddControl(new IClickControl1(plug.get(), 0, 0, -1, SizedStrip(20, 20, 2)));
  g->AddControl(new IInvisibleClickControl(plug.get(), IRECT(200, 0, 220, 20), -1));
  g->AddControl(new IBitmapControlClick(plug.get(), 100, 0, SizedStrip(20, 20, 1), -1));
  for (int x : {5, 105, 205}) Click(g, x, 5);
  // Three clicks give a single -1, and it comes from the IBitmapControlClick at x = 100. The other
  // two treat a negative id as no action.
  EXPECT_EQ(ChangeIds(*plug), (std::vector<int>{-1}));
}

TEST_F(ClickControlsTest, InvisibleAreaGetsOnlyUncoveredClicksAndDrawsNothing) {
  g->AddControl(new IInvisibleClickControl(plug.get(), IRECT(0, 0, 100, 40), 36));
  // Added later, so it lies on top and takes the clicks on the right half, x 50 to 100.
  RecordingControl* cover = Add(IRECT(50, 0, 100, 40));
  Click(g, 60, 10);
  EXPECT_TRUE(plug->mChanges.empty());
  // One click is two events for the covering control, the press and the release.
  EXPECT_EQ(cover->mEvents.size(), 2u);
  cover->Dim(true);  // a dimmed control no longer covers it
  Click(g, 60, 10);
  Click(g, 10, 10);
  // One 36 comes through the dimmed cover at x = 60, the other from x = 10, which was never
  // covered.
  EXPECT_EQ(ChangeIds(*plug), (std::vector<int>{36, 36}));
  g->PaintAll();
  EXPECT_EQ(g->PixelAt(10, 10), g->PixelAt(300, 300));  // backdrop only
}

TEST_F(ClickControlsTest, PushControlPulsesItsParameter) {
  auto* c = new IPushControl(plug.get(), 371, 201, kTestMode, SizedStrip(44, 32, 2));
  g->AddControl(c);
  g->OnMouseDown(380, 210, Mods("L"));
  EXPECT_EQ(c->FrameForValue(), 2);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 1.0);
  g->OnMouseUp(380, 210, IMouseMod());
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 0.0);
  ASSERT_EQ(plug->mChanges.size(), 2u);
  EXPECT_EQ(plug->mChanges[0].plain, 1.0);
  EXPECT_EQ(plug->mChanges[1].plain, 0.0);
  // The 1 of the press and the 0 of the release reach the host as two values inside one begin/end
  // pair, so the host sees a single edit.
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestMode), 2);
  EXPECT_EQ(plug->CountHost(kHostEditBegin, kTestMode), 1);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestMode), 1);

  // The double click adds one more 1, ended by the 0 of the final release.
  g->OnMouseDblClick(380, 210, Mods("C"));
  g->OnMouseUp(380, 210, IMouseMod());
  ASSERT_EQ(plug->mChanges.size(), 4u);
  EXPECT_EQ(plug->mChanges[2].plain, 1.0);
  EXPECT_EQ(plug->mChanges[3].plain, 0.0);
  // The double click opens an edit of its own, which the last release closes.
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestMode), 2);
}

TEST_F(ClickControlsTest, CommandControlClickOnPushControlGoesToTheHost) {
  g->AddControl(new IPushControl(plug.get(), 0, 0, kTestMode, SizedStrip(20, 20, 2)));
  int handed = 0;
  g->mHostClickResponder = [&](int, int, int, const IMouseMod&) { ++handed; };
  Click(g, 5, 5, Mods("Cc"));
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(plug->mChanges.empty());
  Click(g, 5, 5, Mods("Rc"));  // Control with the right button alone is an ordinary click
  // An ordinary click on this control makes two changes, 1 on the press and 0 on the release.
  EXPECT_EQ(plug->mChanges.size(), 2u);
}

TEST_F(ClickControlsTest, DimmedBitmapButtonIsFadedAndTakesNoPress) {
  auto* c = new IClickControl(plug.get(), 0, 0, 42, PaintedStrip(20, 20, {IColor(255, 200, 0, 0), IColor(255, 0, 200, 0)}));
  g->AddControl(c);
  g->PaintAll();
  EXPECT_EQ(Red(g->PixelAt(5, 5)), 200);
  c->Dim(true);
  Click(g, 5, 5);
  EXPECT_TRUE(plug->mChanges.empty());
  g->PaintAll();
  // Dimming leaves a quarter of the picture's red, 200 / 4 = 50, with 1 allowed for rounding. The
  // pressed frame has no red at all, so this also shows that frame 1 is still drawn.
  EXPECT_NEAR(Red(g->PixelAt(5, 5)), 50, 1);
}

// ---- ITextControl2 ----

TEST_F(ClickControlsTest, TextDisplayLowersItsStyleAndStartsWithTheGivenText) {
  const IRECT r(94, 129, 162, 166);
  ITextControl2 given(plug.get(), r, WhiteText(12), "-18.0");
  ITextControl2 none(plug.get(), r, WhiteText(21), nullptr);
  // The control keeps a size one point below the one it is given, 12 becoming 11, and
  // ReadTextStyle must report the same lowered size.
  EXPECT_EQ(given.mTextStyle.mPointSize, 11);
  IText drawn;
  ASSERT_TRUE(given.ReadTextStyle(&drawn));
  EXPECT_EQ(drawn.mPointSize, 11);
  EXPECT_EQ(given.LabelString(), "-18.0");
  EXPECT_EQ(none.LabelString(), "");
  EXPECT_EQ(given.mBoundParam, -1);
}

TEST_F(ClickControlsTest, TextDisplayStoresOnlyChangedTextAndTruncatesLongText) {
  auto* t = new ITextControl2(plug.get(), IRECT(0, 0, 60, 30), WhiteText(21), "----");
  g->AddControl(t);
  // Painting first clears the dirty mark left by adding the control, so the checks below see only
  // what SetLabelText does.
  g->PaintAll();
  EXPECT_FALSE(t->SetLabelText("----"));
  EXPECT_FALSE(t->IsDirty());
  EXPECT_TRUE(t->SetLabelText("-3.5"));
  EXPECT_TRUE(t->IsDirty());
  const std::string longText(200, 'x');
  EXPECT_TRUE(t->SetLabelText(longText.c_str()));
  // The capacity includes the terminating zero, so at most kLabelCapacity - 1 characters are kept.
  EXPECT_EQ(t->LabelString(), std::string(ITextControl2::kLabelCapacity - 1, 'x'));
  // A null pointer is stored as empty text, and counts as a change here because the label was not
  // empty.
  EXPECT_TRUE(t->SetLabelText(nullptr));
  EXPECT_EQ(t->LabelString(), "");
}

TEST_F(ClickControlsTest, TextDisplayPaintsAtFullAlphaEvenDimmedAndNothingWhenEmpty) {
  const IRECT r(0, 0, 120, 40);
  auto* t = new ITextControl2(plug.get(), r, WhiteText(21), "");
  g->AddControl(t);
  // No red shows while the text is empty, so any red measured later comes from the letters.
  EXPECT_EQ(BrightestRedIn(g, r), 0);
  t->SetLabelText("-88.8");
  EXPECT_GT(BrightestRedIn(g, r), 240);
  t->Dim(true);
  // Unlike a bitmap button, the text keeps its brightness when dimmed; at a quarter it would stay
  // far below 240.
  EXPECT_GT(BrightestRedIn(g, r), 240);
}

TEST_F(ClickControlsTest, TextDisplayClicksSendMinusOneAndChangeNothing) {
  auto* t = new ITextControl2(plug.get(), IRECT(0, 0, 60, 30), WhiteText(21), "1.0");
  g->AddControl(t);
  DoubleClick(g, 5, 5);
  EXPECT_EQ(ChangeIds(*plug), (std::vector<int>{-1}));
  EXPECT_EQ(t->LabelString(), "1.0");
  EXPECT_TRUE(plug->mHostEvents.empty());
}

// The engine writes the displays from the audio thread while the editor paints: every read
// either sees one whole text that was written, or reports a torn read.
TEST_F(ClickControlsTest, TextWrittenFromAnotherThreadIsNeverReadTorn) {
  auto* t = new ITextControl2(plug.get(), IRECT(0, 0, 60, 30), WhiteText(21), "");
  g->AddControl(t);
  // The texts differ in both letter and length, so a mixture, such as twelve b's followed by a's,
  // matches neither.
  const std::string a(40, 'a'), b(12, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      t->SetLabelText(i % 2 ? a.c_str() : b.c_str());
      t->SetTextStyle(WhiteText(i % 2 ? 21 : 31));  // lowered to 20 and 30
      // A writer that never pauses starves every reader under a slow (sanitized) build.
      std::this_thread::yield();
    }
  });
  int torn = 0, read = 0;
  // Ends after 20000 good reads, or after 2000000 attempts if the writer keeps spoiling them.
  for (int i = 0; i < 2000000 && read < 20000; ++i) {
    char text[ITextControl2::kLabelCapacity];
    // A false return is an allowed outcome: the buffer is then ignored and the read tried again on
    // the next pass.
    if (!t->ReadLabelText(text, sizeof text)) {
      ++torn;
      continue;
    }
    ++read;
    const std::string s(text);
    // Empty is accepted because the reader may get there before the writer's first text.
    ASSERT_TRUE(s.empty() || s == a || s == b) << s;
    IText style;
    if (t->ReadTextStyle(&style)) {
      ASSERT_TRUE(style.mPointSize == 20 || style.mPointSize == 30);
    }
    if (i % 1000 == 0) g->Tick();
  }
  // The writer loops until it sees this flag, so it must be set before the join, which would
  // otherwise wait forever.
  stop = true;
  writer.join();
  // Without one good read the checks in the loop would never have run, and the test would pass
  // without testing anything.
  EXPECT_GT(read, 0);
  (void)torn;
}

}  // namespace
