// The editor of the real plug-in: which control sits where, what each role shows, and what
// the measure and match modes and a latency measurement grey.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/click_controls.h"
#include "editor/link_channel_menu.h"
#include "editor/switch_controls.h"
#include "support/controls_fixture.h"
#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

// Checks the plug-in's editor through the index of each control in its IGraphics list: place,
// binding, tooltip, visibility and grey state. The fixture creates the instances and owns them.
// The order of creation decides the roles, so a test gets a receiver through AddReceiver, which
// first makes a sender when there is none. Shown and Dimmed reduce an editor to sets of indices,
// which the tests compare as parameters change or the latency button is clicked. One test goes
// further and reads the painted pixels.
class EditorLayout : public ::testing::Test {
 protected:
  // An instance left over from an earlier test would shift the roles of the ones made here, so a
  // non-zero count fails the test before its body runs.
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  // The reference is to the instance, not to the vector's element, so it stays valid when a later
  // Add makes the vector grow.
  Mevox& Add() {
    mPlugs.push_back(MakeInstance(512, 2, 44100.0));
    return *mPlugs.back();
  }
  // The first instance is a sender on channel 1, the second its receiver.
  Mevox& AddReceiver() {
    if (mPlugs.empty()) Add();
    Mevox& r = Add();
    // EXPECT, because GoogleTest's ASSERT macros only work in functions that return void.
    EXPECT_EQ(r.Mode(), kReceiver);
    return r;
  }
  static std::set<int> Shown(Mevox& plug) {
    std::set<int> shown;
    IGraphics* g = plug.GetGUI();
    for (int i = 0; i < g->NumControls(); ++i)
      if (!g->GetControl(i)->IsHidden()) shown.insert(i);
    return shown;
  }
  // Hidden controls count too: a control can be in this set without being in Shown.
  static std::set<int> Dimmed(Mevox& plug) {
    std::set<int> dimmed;
    IGraphics* g = plug.GetGUI();
    for (int i = 0; i < g->NumControls(); ++i)
      if (g->GetControl(i)->IsDimmed()) dimmed.insert(i);
    return dimmed;
  }
  // Holds the instances until the fixture is destroyed at the end of the test, which lets the next
  // SetUp find a count of zero.
  std::vector<MevoxPtr> mPlugs;
};

// Only the top-left corner is listed; the test spells out full rectangles for a few controls
// separately.
struct Placed {
  int index;
  int param;  // -1 unbound
  int left, top;
  const char* tooltip;  // null: none
};

// Every control after the backdrop, with its binding, top-left corner and tooltip.
const Placed kPlaced[] = {
    {1, -1, 0, 0, nullptr},
    {2, -1, 0, 0, nullptr},
    {3, -1, 186, 51, "Active LED: lights if link is active"},
    {4, -1, 10, 275, "Active LED: lights if link is active"},
    {5, -1, 296, 0, nullptr},
    {6, -1, 0, 0, "Info"},
    {7, -1, 160, 320, nullptr},
    {8, -1, 12, 114, nullptr},
    {9, kMode, 16, 62, "Plugin Mode: Sender/Receiver"},
    {10, kLinkChannel, 98, 62, "Current link channel (Link ID)"},
    {11, kLinkChannelSet, 140, 62, "Auto link Sender/Receiver"},
    {12, -1, 240, 62, "PDC: start/Stop automatic latency measurement ("},
    {13, kLatency, 163, 62, "Latency (smp): click to change"},
    {14, kRMS_Mode, 342, 62, "Metering mode: RMS Sum, RMS Avg, EBU SL, EBU ML, VU, Max Peak"},
    {15, kRMS_Window, 272, 62, "RMS window (ms): click to change"},
    {16, kRefLevel, 16, 141, "Ref level (dbFS): Pre-FX"},
    {17, kDriveFX, 95, 279, "Drive FX (dB): gain fed into FX chain"},
    {18, kABFX, 227, 279, "AB FX: click to toggle Pre-FX and Post-FX signal"},
    {19, kLevelMatch, 114, 488, "Match mode: manual/auto/gain stage"},
    {20, kInverseMatch, 339, 488, "Inverse: toggles inverse gain matching"},
    {21, kDeltaMonitor, 365, 257, "Delta monitoring: click to enable"},
    {22, kDisableStoreGainDiff, 365, 306, "Disable Storage GainDiff"},
    {23, kSnapShot, 120, 552, "Store/Recall 4 snapshots"},
    {24, -1, 345, 552, "Clear current snapshot"},
    {25, -1, 285, 552, "Store current snapshot"},
    {26, kActive, 10, 337, "Activate/Deactivate Mevox pair"},
    {27, kResetSenderRMSDB, 371, 201, "Reset Pre-FX Cur/Max levels"},
    {28, kResetPreGainDiff, 371, 121, "Reset Pre-FX Diff/Gain values"},
    {29, -1, 275, 119, "Match Pre-FX Diff/Gain values"},
    {30, kResetGainDiff, 371, 422, "Reset Post-FX Diff/Gain values"},
    {31, -1, 275, 422, "Match Post-FX Diff/Gain values"},
    {32, kPreGainDiffStore, 0, 0, nullptr},
    {33, kGainDiffStore, 0, 0, nullptr},
    {46, -1, 94, 129, "Pre-FX Diff level"},
    {47, -1, 184, 129, "Pre-FX Gain level"},
    {48, -1, 94, 209, "Pre-FX Current loudness"},
    {49, -1, 184, 209, "Pre-FX Max loudness"},
    {50, -1, 94, 429, "Post-FX Diff level"},
    {51, -1, 184, 429, "Post-FX Gain level"},
};

TEST_F(EditorLayout, EveryControlSitsInItsPlaceWithItsBindingAndTooltip) {
  Mevox& plug = Add();
  IGraphics* g = plug.GetGUI();
  // Indices run from 0 to 51. The ASSERT stops the test here on a shorter list, before the lookups
  // below go past its end.
  ASSERT_EQ(g->NumControls(), 52);
  EXPECT_EQ(g->GetControl(0)->mDrawRect, IRECT(0, 0, 424, 610));
  for (const Placed& p : kPlaced) {
    SCOPED_TRACE(p.index);
    const IControl* c = g->GetControl(p.index);
    EXPECT_EQ(c->mBoundParam, p.param);
    EXPECT_EQ(c->mDrawRect.left, p.left);
    EXPECT_EQ(c->mDrawRect.top, p.top);
    // EXPECT_STREQ treats null and an empty string as different, so a null in the table is turned
    // into the empty string that a control without a tooltip returns.
    EXPECT_STREQ(c->Tooltip(), p.tooltip ? p.tooltip : "");
  }
  // Twelve controls bound to consecutive parameters: control 34 to parameter 13, control 40 to 19,
  // control 45 to 24. Inserting a parameter or a control before them breaks this run.
  for (int i = 34; i <= 45; ++i) EXPECT_EQ(g->GetControl(i)->mBoundParam, 13 + (i - 34));
  // Given rectangles, and the ones that images size.
  EXPECT_EQ(g->GetControl(5)->mDrawRect, IRECT(296, 0, 426, 32));
  EXPECT_EQ(g->GetControl(6)->mDrawRect, IRECT(0, 0, 120, 32));
  EXPECT_EQ(g->GetControl(7)->mDrawRect, IRECT(160, 320, 264, 352));
  EXPECT_EQ(g->GetControl(17)->mDrawRect, IRECT(95, 279, 197, 381));
  EXPECT_EQ(g->GetControl(51)->mDrawRect, IRECT(184, 429, 252, 466));
  EXPECT_EQ(g->GetControl(13)->mDrawRect, IRECT(163, 62, 237, 84));
}

// The first pass checks a sender and the second a receiver. Both build the same list and differ in
// what they hide, so one set of stored indices serves either role.
TEST_F(EditorLayout, KeptIndicesAreTheSameInEveryInstance) {
  for (int n = 0; n < 2; ++n) {
    Mevox& plug = Add();
    SCOPED_TRACE(n);
    EXPECT_EQ(Internals(plug).mSenderBackground, 1);
    EXPECT_EQ(Internals(plug).mReceiverBackground, 2);
    EXPECT_EQ(Internals(plug).mSenderLed, 3);
    EXPECT_EQ(Internals(plug).mReceiverLed, 4);
    EXPECT_EQ(Internals(plug).mShowHelpArea, 7);
    EXPECT_EQ(Internals(plug).mHelpPageControl, 8);
    EXPECT_EQ(Internals(plug).mLatencyButton, 12);
    EXPECT_EQ(Internals(plug).mLatencyControl, 13);
    EXPECT_EQ(Internals(plug).mSnapshotControl, 23);
    EXPECT_EQ(Internals(plug).mClearSnapshotButton, 24);
    EXPECT_EQ(Internals(plug).mStoreSnapshotButton, 25);
    EXPECT_EQ(Internals(plug).mBalancePreButton, 29);
    EXPECT_EQ(Internals(plug).mBalancePostButton, 31);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plug.DisplayControl(i), 46 + i);
    IGraphics* g = plug.GetGUI();
    // Compares pointers: the popup the plug-in keeps must be the very control in the list, and its
    // stored role must agree with the instance's mode.
    EXPECT_EQ(Internals(plug).mChannelPopup.load(), g->GetControl(10));
    EXPECT_EQ(Internals(plug).mChannelPopup.load()->mOwnRole.load(), plug.Mode());
    EXPECT_NE(dynamic_cast<IRadioButtonsControl_4_Special*>(g->GetControl(23)), nullptr);
    EXPECT_NE(dynamic_cast<IClickControl1*>(g->GetControl(12)), nullptr);
    for (int i = 46; i <= 51; ++i) {
      auto* display = dynamic_cast<ITextControl2*>(g->GetControl(i));
      ASSERT_NE(display, nullptr);
      EXPECT_EQ(display->mTextStyle.mPointSize, 20);
      EXPECT_EQ(display->mTextStyle.mAlign, IText::kAlignRight);
    }
  }
}

TEST_F(EditorLayout, ButtonRowsAreLaidOutFromTheirImages) {
  Mevox& plug = Add();
  IGraphics* g = plug.GetGUI();
  auto* match = dynamic_cast<IRadioButtonsControl_3*>(g->GetControl(19));
  auto* snaps = dynamic_cast<IRadioButtonsControl_4_Special*>(g->GetControl(23));
  ASSERT_NE(match, nullptr);
  ASSERT_NE(snaps, nullptr);
  const IBitmapStrip& m = match->mButtonBitmaps[0];
  // The frames of a strip are stacked vertically, so one button is as tall as the image divided by
  // its frame count.
  const int mw = m.mPixelWidth, mh = m.mPixelHeight / m.mFrameCount;
  // The division counts one gap per button, including one after the last. With buttons 60 wide it
  // would be (225 - 180) / 3 = 15, a step of 75. The integer division drops any remainder.
  const int mgap = (225 - 3 * mw) / 3;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(match->mButtonRects[i], IRECT(114 + i * (mw + mgap), 488,
                                            114 + i * (mw + mgap) + mw, 488 + mh));
  const IBitmapStrip& s = snaps->mButtonBitmaps[0];
  const int sw = s.mPixelWidth, sh = s.mPixelHeight / s.mFrameCount;
  const int sgap = (160 - 4 * sw) / 4;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(snaps->mButtonRects[i], IRECT(120 + i * (sw + sgap), 552,
                                            120 + i * (sw + sgap) + sw, 552 + sh));
    EXPECT_FALSE(snaps->mSlotFilled[i]);
  }
}

// Backdrop, dump area, help menu, Plugin Mode, link menu and auto link in both roles; the rest
// by role. The stored-value fields stay hidden.
// The widest readings the displays give, painted into every display: the text's ink keeps
// clear of the box's frame, and the sign is still there (a short bar ahead of the digits, as
// tall as a third of them at most).
TEST_F(EditorLayout, DisplaysDrawTheWidestReadingsWholeInsideTheirBoxes) {
  // Finds the ink by comparing each painted box with the same box painted empty, so the frame and
  // background drop out whatever their colours.
  Mevox& r = AddReceiver();
  IGraphics* g = r.GetGUI();
  for (int slot = 0; slot < Mevox::kNumDisplays; ++slot) {
    const IRECT box = g->GetControl(r.DisplayControl(slot))->mDrawRect;
    Internals(r).WriteDisplayText(slot, "");
    g->PaintAll();
    // Filled row by row; the loop that looks for ink must walk the box in the same order for its
    // running index to match.
    std::vector<uint32_t> blank;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) blank.push_back(g->PixelAt(x, y));
    for (const char* text : {"-144.7", "-100.0", "-inf"}) {
      Internals(r).WriteDisplayText(slot, text);
      g->PaintAll();
      // Inked rows of each column of the box.
      std::vector<std::pair<int, int>> rows(static_cast<size_t>(box.W()), {box.bottom, box.top});
      size_t i = 0;
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x, ++i)
          if (g->PixelAt(x, y) != blank[i]) {
            auto& span = rows[static_cast<size_t>(x - box.left)];
            // Spans are half-open, hence y + 1. A column starts with the inverted span {bottom,
            // top}, which min and max replace at its first inked pixel.
            span = {std::min(span.first, y), std::max(span.second, y + 1)};
          }
      // A column without ink still has its starting value, box.bottom, as its first row.
      auto inked = [&](int col) { return rows[static_cast<size_t>(col)].first < box.bottom; };
      int first = 0, last = box.W() - 1;
      while (first < box.W() && !inked(first)) ++first;
      while (last >= 0 && !inked(last)) --last;
      ASSERT_LT(first, box.W()) << slot << " " << text;
      EXPECT_GE(first, 2) << slot << " " << text;
      // Leaves two free columns on the right, as the check above does on the left: in a box 68
      // wide the last ink may be in column 65, with 66 and 67 empty.
      EXPECT_LE(last, box.W() - 3) << slot << " " << text;
      int top = box.bottom, bottom = box.top, barTop = box.bottom, barBottom = box.top;
      int col = first;
      // Follows the unbroken run of inked columns from the left edge of the text. That run is the
      // minus sign as long as an empty column separates it from what follows. If the sign were
      // missing or touched the next character, the run would take in a full-height glyph and fail
      // the height check below.
      for (; col < box.W() && inked(col); ++col) {
        barTop = std::min(barTop, rows[static_cast<size_t>(col)].first);
        barBottom = std::max(barBottom, rows[static_cast<size_t>(col)].second);
      }
      for (int c = first; c <= last; ++c)
        if (inked(c)) {
          top = std::min(top, rows[static_cast<size_t>(c)].first);
          bottom = std::max(bottom, rows[static_cast<size_t>(c)].second);
        }
      EXPECT_GE(col - first, 4) << slot << " " << text;
      // Multiplying avoids rounding: for text 14 rows tall a bar of 4 rows passes (12 <= 14) and
      // one of 5 fails (15 > 14).
      EXPECT_LE(3 * (barBottom - barTop), bottom - top) << slot << " " << text;
    }
  }
}

TEST_F(EditorLayout, NewSenderAndReceiverShowTheirRolesControls) {
  Mevox& sender = Add();
  EXPECT_EQ(Shown(sender), (std::set<int>{0, 1, 3, 5, 6, 7, 9, 10, 11}));
  // A sender exists already, so this adds just one instance, which becomes its receiver.
  Mevox& receiver = AddReceiver();
  std::set<int> expected{0, 2, 4, 5, 6, 9, 10, 11};
  // Controls 8 and 32 to 45 stay out of the expected set, and so does 7, which only the sender
  // shows.
  for (int i = 12; i <= 31; ++i) expected.insert(i);
  for (int i = 46; i <= 51; ++i) expected.insert(i);
  EXPECT_EQ(Shown(receiver), expected);
  // Default EBU R128 SL: the RMS window means nothing; auto match: InverseMatch does.
  EXPECT_EQ(Dimmed(receiver), (std::set<int>{15}));
  EXPECT_TRUE(Dimmed(sender).empty());

  // A role change brings the other view, values pushed into the controls.
  Automate(sender, kMode, kReceiver);
  EXPECT_EQ(Shown(sender), expected);
  Automate(sender, kMode, kSender);
  EXPECT_EQ(Shown(sender), (std::set<int>{0, 1, 3, 5, 6, 7, 9, 10, 11}));
  // Control 9 is bound to kMode, so automation has to move the control as well as the parameter;
  // 0.0 is its sender position.
  EXPECT_EQ(sender.GetGUI()->GetControl(9)->mNormValue.Load(), 0.0);
}

struct ModeCase {
  int measure, match;
  bool windowGreyed, inverseGreyed;
};

// The measure mode alone decides the grey of the RMS window, which only the two RMS modes leave
// usable. The match mode alone decides that of InverseMatch, greyed only in gain stage.
TEST_F(EditorLayout, ReceiverGreysByMeasureAndMatchMode) {
  Mevox& r = AddReceiver();
  const ModeCase cases[] = {
      {kRmsSummed, kMatchManual, false, false}, {kRmsAveraged, kMatchAuto, false, false},
      {kEbuR128ML, kMatchGainStage, true, true}, {kEbuR128SL, kMatchAuto, true, false},
      {kVU, kMatchGainStage, true, true},        {kMaxPeak, kMatchManual, true, false},
  };
  IGraphics* g = r.GetGUI();
  // The cases share one receiver, so they also test that greys are lifted: the first clears the
  // default grey of control 15, the fourth and sixth clear that of 20 left by the case before.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.measure * 10 + c.match);
    Automate(r, kRMS_Mode, c.measure);
    Automate(r, kLevelMatch, c.match);
    EXPECT_EQ(g->GetControl(15)->IsDimmed(), c.windowGreyed);
    EXPECT_EQ(g->GetControl(20)->IsDimmed(), c.inverseGreyed);
  }
}

// Gain stage together with the default EBU R128 SL means controls 15 and 20 are grey before the
// measurement begins, so the end of the test can tell the modes' greys from the measurement's.
TEST_F(EditorLayout, MeasurementGreysAllButTheButtonAndRestoresAfterwards) {
  Mevox& r = AddReceiver();
  Automate(r, kLevelMatch, kMatchGainStage);
  IGraphics* g = r.GetGUI();
  Click(g, 250, 70);  // the latency button
  ASSERT_TRUE(r.MeasuringLatency());
  std::set<int> greyed{9, 10, 11};
  for (int i = 13; i <= 31; ++i) greyed.insert(i);
  for (int i = 46; i <= 51; ++i) greyed.insert(i);
  // Kept as the reference for the comparisons below, and it also holds any hidden controls that
  // are dimmed.
  std::set<int> dimmed = Dimmed(r);
  EXPECT_EQ(dimmed.count(12), 0u);
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(dimmed.count(i), 0u) << i;
  for (int i : greyed) EXPECT_EQ(dimmed.count(i), 1u) << i;
  // A mode change during the measurement sets the grey of RMS Window and InverseMatch from
  // the modes; a window change keeps the greys as they are.
  Automate(r, kRMS_Window, 500);
  EXPECT_EQ(Dimmed(r), dimmed);
  Automate(r, kLevelMatch, kMatchAuto);
  Automate(r, kRMS_Mode, kRmsSummed);
  // Two fewer: auto match frees control 20 and the RMS mode frees 15, while the measurement's
  // other greys stay.
  EXPECT_EQ(Dimmed(r).size(), dimmed.size() - 2);
  EXPECT_FALSE(g->GetControl(20)->IsDimmed());
  EXPECT_FALSE(g->GetControl(15)->IsDimmed());
  Automate(r, kRMS_Window, 700);
  EXPECT_FALSE(g->GetControl(15)->IsDimmed());
  Automate(r, kRMS_Mode, kEbuR128SL);
  Automate(r, kLevelMatch, kMatchGainStage);
  // Going back to the first two modes must give exactly the earlier set, with nothing lost or
  // added on the way.
  EXPECT_EQ(Dimmed(r), dimmed);
  // The button stops it: every grey lifted but the modes'.
  Click(g, 250, 70);
  ASSERT_FALSE(r.MeasuringLatency());
  EXPECT_EQ(Dimmed(r), (std::set<int>{15, 20}));
}

}  // namespace
