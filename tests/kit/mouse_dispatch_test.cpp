// Mouse dispatch of the graphics context: who takes the press, the button-down flag, the last
// modifiers, the host's edit notifications and the Command+Control click.
#include <gtest/gtest.h>

#include <memory>

#include "support/test_plug.h"

namespace {

using MouseDispatchTest = EditorTest;

// The fixture already holds one control, a backdrop covering the whole 424 by 610 window, so the
// first control a test adds gets index 1. Several tests below rely on that numbering.
TEST_F(MouseDispatchTest, BackdropIsIndexZeroAndAddReturnsNextIndex) {
  EXPECT_EQ(g->NumControls(), 1);
  EXPECT_EQ(g->GetControl(0)->mDrawRect, IRECT(0, 0, 424, 610));
  EXPECT_EQ(g->AddControl(new RecordingControl(plug.get(), IRECT(0, 0, 5, 5))), 1);
  EXPECT_EQ(g->AddControl(new RecordingControl(plug.get(), IRECT(0, 0, 5, 5))), 2);
  // A refused null control reports -1 and takes no index. The valid indices are then still 0 to 2,
  // which makes 3 the first one past the end.
  EXPECT_EQ(g->AddControl(nullptr), -1);
  EXPECT_EQ(g->GetControl(3), nullptr);
  EXPECT_EQ(g->GetControl(-1), nullptr);
}

// The two rectangles overlap between 50 and 100, so (60, 60) lies in both and the control added
// later wins. (20, 20) lies only in the earlier one, which shows that it was covered before and
// not disabled.
TEST_F(MouseDispatchTest, LastHitTakesThePressAndTheRelease) {
  RecordingControl* below = Add(IRECT(10, 10, 100, 100));
  RecordingControl* above = Add(IRECT(50, 50, 150, 150));
  g->OnMouseDown(60, 60, LeftButton());
  g->OnMouseUp(60, 60, IMouseMod());
  EXPECT_TRUE(below->mEvents.empty());
  EXPECT_EQ(above->mEvents, (std::vector<std::string>{"press", "release"}));
  g->OnMouseDown(20, 20, LeftButton());
  g->OnMouseUp(20, 20, IMouseMod());
  EXPECT_EQ(below->mEvents, (std::vector<std::string>{"press", "release"}));
}

// Left and top edges belong to the rectangle, right and bottom edges do not: with 10 to 20,
// coordinate 19 is the last one inside. A miss falls through to the backdrop and gives 0, not -1.
TEST_F(MouseDispatchTest, RectangleEdgesFollowHalfOpenRule) {
  RecordingControl* c = Add(IRECT(10, 10, 20, 20));
  EXPECT_EQ(g->ControlIndexAt(10, 10), 1);
  EXPECT_EQ(g->ControlIndexAt(19, 19), 1);
  EXPECT_EQ(g->ControlIndexAt(20, 19), 0);
  EXPECT_EQ(g->ControlIndexAt(19, 20), 0);
  (void)c;
}

// Both controls fill the same rectangle, so whatever the upper one does not take must show up in
// the lower one's event list.
TEST_F(MouseDispatchTest, HiddenControlIsSkippedAndDimmedTakesNoPress) {
  RecordingControl* below = Add(IRECT(0, 0, 100, 100));
  RecordingControl* above = Add(IRECT(0, 0, 100, 100));
  above->Conceal(true);
  g->OnMouseDown(5, 5, LeftButton());
  g->OnMouseUp(5, 5, IMouseMod());
  EXPECT_TRUE(above->mEvents.empty());
  EXPECT_EQ(below->mEvents.size(), 2u);

  above->Conceal(false);
  above->Dim(true);
  g->OnMouseDown(5, 5, LeftButton());
  g->OnMouseUp(5, 5, IMouseMod());
  g->OnMouseWheel(5, 5, IMouseMod(), 1);
  g->OnMouseDblClick(5, 5, LeftButton());
  EXPECT_TRUE(above->mEvents.empty());
  // Two events from the hidden stage plus press, release, wheel and double click from the dimmed
  // stage make six. A dimmed control therefore lets all four kinds through to the control beneath
  // it.
  EXPECT_EQ(below->mEvents.size(), 6u);
}

// The press captures the mouse. At (70, 10) the pointer is already over b, yet the drag and the
// release still go to a, so a control sees its gesture through to the end even when the pointer
// leaves it.
TEST_F(MouseDispatchTest, DragAndReleaseGoToTheControlThatTookThePress) {
  RecordingControl* a = Add(IRECT(0, 0, 50, 50));
  RecordingControl* b = Add(IRECT(50, 0, 100, 50));
  g->OnMouseDown(10, 10, LeftButton());
  g->OnMouseDrag(70, 10, 60, 0, LeftButton());
  g->OnMouseUp(70, 10, IMouseMod());
  EXPECT_EQ(a->mEvents, (std::vector<std::string>{"press", "drag 60 0", "release"}));
  EXPECT_TRUE(b->mEvents.empty());
  // After the release drags go nowhere.
  g->OnMouseDrag(10, 10, 1, 1, IMouseMod());
  // Still the three events from the gesture: the release ended the capture, and a drag does not
  // look for a new target even though (10, 10) is inside a.
  EXPECT_EQ(a->mEvents.size(), 3u);
}

TEST_F(MouseDispatchTest, ButtonHeldOnPressClearedOnReleaseKeptByDoubleClick) {
  Add(IRECT(0, 0, 50, 50));
  EXPECT_FALSE(g->mButtonHeld);
  g->OnMouseDown(10, 10, LeftButton());
  EXPECT_TRUE(g->mButtonHeld);
  g->OnMouseUp(10, 10, IMouseMod());
  EXPECT_FALSE(g->mButtonHeld);
  // A double click leaves the flag as it finds it: here it stays false with no press before it,
  // and further down it stays true when it follows a press.
  g->OnMouseDblClick(10, 10, LeftButton());
  EXPECT_FALSE(g->mButtonHeld);
  g->OnMouseUp(10, 10, IMouseMod());
  g->OnMouseDown(10, 10, LeftButton());
  g->OnMouseDblClick(10, 10, LeftButton());
  EXPECT_TRUE(g->mButtonHeld);
  // A press that hits nothing still counts as a button down.
  g->OnMouseUp(10, 10, IMouseMod());
  g->OnMouseDown(300, 300, LeftButton());
  EXPECT_TRUE(g->mButtonHeld);
}

// The callback runs inside OnMouseDown, so it samples the state a control's own press handler
// would see. Checking only after the call returned would also pass if the flag and modifiers were
// stored too late.
TEST_F(MouseDispatchTest, ButtonHeldIsSetBeforeThePressIsDelivered) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50));
  bool heldDuringPress = false;
  bool shiftDuringPress = false;
  c->mOnPress = [&] {
    heldDuringPress = g->mButtonHeld;
    shiftDuringPress = g->mLastMod.shiftKey;
  };
  IMouseMod m = LeftButton();
  m.shiftKey = true;
  g->OnMouseDown(10, 10, m);
  EXPECT_TRUE(heldDuringPress);
  EXPECT_TRUE(shiftDuringPress);
}

// Each event replaces the stored modifiers as a whole and does not merge them, so every step sets
// one new flag and checks that an earlier one has gone.
TEST_F(MouseDispatchTest, EveryEventStoresItsModifiers) {
  Add(IRECT(0, 0, 50, 50));
  IMouseMod m = LeftButton();
  m.shiftKey = true;
  g->OnMouseDown(10, 10, m);
  EXPECT_TRUE(g->mLastMod.shiftKey);
  EXPECT_TRUE(g->mLastMod.leftButton);
  IMouseMod drag = LeftButton();
  drag.controlKey = true;
  g->OnMouseDrag(11, 11, 1, 1, drag);
  EXPECT_FALSE(g->mLastMod.shiftKey);
  EXPECT_TRUE(g->mLastMod.controlKey);
  IMouseMod up;
  up.optionKey = true;
  g->OnMouseUp(11, 11, up);
  EXPECT_FALSE(g->mLastMod.leftButton);
  EXPECT_TRUE(g->mLastMod.optionKey);
  // The caller passes empty modifiers, so the wheel flag found afterwards was set by the dispatch
  // itself.
  g->OnMouseWheel(10, 10, IMouseMod(), -2);
  EXPECT_TRUE(g->mLastMod.wheelFlag);
  EXPECT_FALSE(g->mLastMod.optionKey);
  IMouseMod dbl = LeftButton();
  dbl.rightButton = true;
  g->OnMouseDblClick(10, 10, dbl);
  EXPECT_TRUE(g->mLastMod.rightButton);
  EXPECT_FALSE(g->mLastMod.wheelFlag);
  // Hover tracking has not been switched on in this test and the point is outside the added
  // control, yet the modifiers are still replaced, here by an empty set.
  g->OnMouseOver(400, 400, IMouseMod());
  const IMouseMod last = g->mLastMod;
  EXPECT_FALSE(last.leftButton || last.rightButton || last.shiftKey || last.controlKey ||
               last.optionKey || last.wheelFlag);
}

TEST_F(MouseDispatchTest, BoundControlPressAndReleaseTellTheHostAnEditBeginsAndEnds) {
  Add(IRECT(0, 0, 50, 50), kTestDrive);
  Add(IRECT(50, 0, 100, 50));
  g->OnMouseDown(10, 10, LeftButton());
  // The size is asserted, not just expected, because the next lines index the vector and must not
  // run if it is empty.
  ASSERT_EQ(plug->mHostEvents.size(), 1u);
  EXPECT_EQ(plug->mHostEvents[0].kind, kHostEditBegin);
  EXPECT_EQ(plug->mHostEvents[0].index, kTestDrive);
  g->OnMouseUp(10, 10, IMouseMod());
  ASSERT_EQ(plug->mHostEvents.size(), 2u);
  EXPECT_EQ(plug->mHostEvents[1].kind, kHostEditEnd);
  // An unbound control tells the host nothing.
  g->OnMouseDown(60, 10, LeftButton());
  g->OnMouseUp(60, 10, IMouseMod());
  EXPECT_EQ(plug->mHostEvents.size(), 2u);
}

TEST_F(MouseDispatchTest, ReleaseIsDeliveredBeforeTheEditEnds) {
  auto* c = Add(IRECT(0, 0, 50, 50), kTestDrive);
  size_t eventsAtRelease = 0;
  // The subclass reads the host's event count from within the release handler, the only moment at
  // which the order of release and edit end can be seen.
  struct Releaser : RecordingControl {
    using RecordingControl::RecordingControl;
    std::function<void()> onRelease;
    void HandleRelease(int x, int y, const IMouseMod* m) override {
      RecordingControl::HandleRelease(x, y, m);
      onRelease();
    }
  };
  auto* r = new Releaser(plug.get(), IRECT(100, 0, 150, 50), kTestLink);
  r->onRelease = [&] { eventsAtRelease = plug->mHostEvents.size(); };
  g->AddControl(r);
  g->OnMouseDown(110, 10, LeftButton());
  g->OnMouseUp(110, 10, IMouseMod());
  // One event means only the edit's begin had been reported when the control got its release. If
  // the end were sent first, the count would be 2.
  EXPECT_EQ(eventsAtRelease, 1u);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestLink), 1);
  (void)c;
}

// The second click of a pair arrives as a double click in place of a press, so it has to open its
// own edit. Two begins and two ends show that each release closed exactly one.
TEST_F(MouseDispatchTest, DoubleClickOfBoundControlBeginsAnEditThatItsReleaseEnds) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50), kTestDrive);
  g->OnMouseDown(10, 10, LeftButton());
  g->OnMouseUp(10, 10, IMouseMod());
  g->OnMouseDblClick(10, 10, LeftButton());
  g->OnMouseUp(10, 10, IMouseMod());
  EXPECT_EQ(c->mEvents, (std::vector<std::string>{"press", "release", "double", "release"}));
  EXPECT_EQ(plug->CountHost(kHostEditBegin, kTestDrive), 2);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestDrive), 2);
}

// The control receives an ordinary press, but the event still entered through OnMouseDblClick, so
// the button-down flag is not set.
TEST_F(MouseDispatchTest, DoubleAsPressDeliversThePress) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50));
  c->mDoubleAsPress = true;
  g->OnMouseDblClick(10, 10, LeftButton());
  EXPECT_EQ(c->mEvents, (std::vector<std::string>{"press"}));
  EXPECT_FALSE(g->mButtonHeld);
}

TEST_F(MouseDispatchTest, CommandControlClickOverBoundControlGoesToTheHost) {
  RecordingControl* bound = Add(IRECT(0, 0, 50, 50), kTestDrive);
  RecordingControl* unbound = Add(IRECT(50, 0, 100, 50));
  // Starts at -1 so that a responder that was never called cannot be mistaken for one that
  // received a parameter index.
  int hostParam = -1;
  g->mHostClickResponder = [&](int param, int, int, const IMouseMod&) { hostParam = param; };
  IMouseMod chord = LeftButton();
  chord.rightButton = true;  // Command
  chord.controlKey = true;
  g->OnMouseDown(10, 10, chord);
  g->OnMouseUp(10, 10, IMouseMod());
  EXPECT_EQ(hostParam, kTestDrive);
  // The host's click replaces the normal handling entirely: the control gets neither press nor
  // release, and no edit is begun or ended.
  EXPECT_TRUE(bound->mEvents.empty());
  EXPECT_TRUE(plug->mHostEvents.empty());
  // Over an unbound control the click is the control's.
  g->OnMouseDown(60, 10, chord);
  EXPECT_EQ(unbound->mEvents, (std::vector<std::string>{"press"}));
  // Command alone, or Control alone, is an ordinary click.
  g->OnMouseUp(60, 10, IMouseMod());
  IMouseMod command = LeftButton();
  command.rightButton = true;
  g->OnMouseDown(10, 10, command);
  EXPECT_EQ(bound->mEvents, (std::vector<std::string>{"press"}));
  EXPECT_TRUE(bound->mLastMod.rightButton);
}

// The second wheel event at (100, 100) misses the control, so only the first is recorded, with its
// distance of 3.
TEST_F(MouseDispatchTest, WheelGoesToTheControlUnderThePointer) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50));
  g->OnMouseWheel(10, 10, IMouseMod(), 3);
  g->OnMouseWheel(100, 100, IMouseMod(), 1);
  EXPECT_EQ(c->mEvents, (std::vector<std::string>{"wheel 3"}));
  EXPECT_TRUE(c->mLastMod.wheelFlag);
}

TEST_F(MouseDispatchTest, MouseOverTracksControlsAndTooltips) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50));
  c->SetTooltip("Drive FX (dB): gain fed into FX chain");
  EXPECT_FALSE(g->OnMouseOver(10, 10, IMouseMod()));  // not tracking yet
  g->mTrackMouseOver = true;
  EXPECT_TRUE(g->OnMouseOver(10, 10, IMouseMod()));
  EXPECT_EQ(g->CurrentTooltip(), nullptr);  // tooltips off
  g->mTooltipsOn = true;
  ASSERT_NE(g->CurrentTooltip(), nullptr);
  EXPECT_STREQ(g->CurrentTooltip(), "Drive FX (dB): gain fed into FX chain");
  c->Dim(true);  // still hovered while dimmed
  EXPECT_TRUE(g->OnMouseOver(11, 11, IMouseMod()));
  g->OnMouseOver(100, 100, IMouseMod());
  // The first call, made before tracking was on, left no event. The two tracked calls inside the
  // rectangle each give an "over", the second while dimmed, and moving away gives one "out".
  EXPECT_EQ(c->mEvents, (std::vector<std::string>{"over", "over", "out"}));
}

// Longer text is cut, not refused: of 100 characters the first 79 remain.
TEST_F(MouseDispatchTest, TooltipKeepsSeventyNineCharacters) {
  RecordingControl* c = Add(IRECT(0, 0, 50, 50));
  c->SetTooltip(std::string(100, 'x').c_str());
  EXPECT_EQ(std::string(c->Tooltip()).size(), 79u);
}

}  // namespace
