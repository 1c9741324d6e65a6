// The once-a-second section of a block: when it runs, the six display texts and the post-FX
// colour, pending commands applied through the controls, and the stored gain following the
// measured one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/click_controls.h"
#include "engine/display_format.h"
#include "engine/editor_layout.h"
#include "support/controls_fixture.h"
#include "support/pair_rig.h"
#include "support/mevox_internals.h"

namespace {

std::string Display(Mevox& plug, int slot) {
  auto* d = dynamic_cast<ITextControl2*>(plug.GetGUI()->GetControl(plug.DisplayControl(slot)));
  return d ? d->LabelString() : "<none>";
}

std::vector<std::string> Displays(Mevox& plug) {
  std::vector<std::string> texts;
  for (int i = 0; i < 6; ++i) texts.push_back(Display(plug, i));
  return texts;
}

IColor PostColour(Mevox& plug, int slot) {
  auto* d = dynamic_cast<ITextControl2*>(plug.GetGUI()->GetControl(plug.DisplayControl(slot)));
  IText style;
  EXPECT_TRUE(d->ReadTextStyle(&style));
  EXPECT_EQ(style.mPointSize, 20);
  return style.mTextColor;
}

const std::vector<std::string> kNoReadings(6, "----");

class PeriodicSection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  void TearDown() override {
    for (int c = 0; c < kLinkTableSize; ++c)
      LinkRecordFor(c).ClearCommand(LinkRecordFor(c).ReadCommand());
  }
};

TEST_F(PeriodicSection, RunsAtThe87thBlockOf512At44100AndStartsAgainFromZero) {
  PairRig rig(512, 44100.0);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  rig.Render(86 * 512);
  EXPECT_EQ(Display(r, 1), "");
  EXPECT_EQ(Internals(r).mDisplayCounter, 86 * 512);
  rig.Render(512);
  EXPECT_EQ(Display(r, 1), "0.0");
  EXPECT_EQ(Internals(r).mDisplayCounter, 0);
  rig.Render(512);
  EXPECT_EQ(Internals(r).mDisplayCounter, 512);
  // The sender of the pair shows no readings.
  EXPECT_EQ(Displays(*rig.mSender), kNoReadings);
}

TEST_F(PeriodicSection, UnlinkedInactiveAndChannelZeroReceiversShowNoReadings) {
  PairRig rig(512, 44100.0);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  rig.Render(44544);
  ASSERT_NE(Display(r, 2), "----");
  // A receiver that got no frames in the block.
  for (int i = 0; i < 87; ++i) {
    std::vector<std::vector<float>> buffers(2, std::vector<float>(512, 0.0f));
    RenderInPlace(r, buffers);
  }
  EXPECT_EQ(Displays(r), kNoReadings);
  rig.Render(44544);
  ASSERT_NE(Display(r, 2), "----");
  // Active off: the receiver bypasses and the next section shows no readings.
  Automate(r, kActive, 0);
  rig.Render(44544);
  EXPECT_EQ(Displays(r), kNoReadings);
  Automate(r, kActive, 1);
  Automate(r, kLinkChannel, 0);
  rig.Render(2 * 44544);
  EXPECT_EQ(Displays(r), kNoReadings);
}

struct DisplayCase {
  const char* name;
  int measure, match;
  double preGain, preDiff, preLoudness, preMax, drive, postDiff, gainDiff, postLoudness;
  const char* texts[6];
  bool red;
};

TEST_F(PeriodicSection, DisplayTextsAndPostColour) {
  const double l = 0.1;  // a pre and post level well above silence
  const double m3 = DbToLinear(-3.0), m29 = DbToLinear(-2.9);
  const DisplayCase cases[] = {
      {"unity", kRmsSummed, kMatchManual, 1.0, 1.0, l, l, 1.0, 1.0, 1.0, l,
       {"0.0", "0.0", "-20.0", "-20.0", "0.0", "0.0"}, false},
      {"pre gain 2", kRmsSummed, kMatchManual, 2.0, 1.0, l, l, 1.0, 1.0, 2.0, l,
       {"0.0", "-6.0", "-20.0", "-20.0", "0.0", "-6.0"}, false},
      {"pre gain 0", kRmsSummed, kMatchManual, 0.0, 1.0, l, l, 1.0, 1.0, 1.0, l,
       {"0.0", "144.0", "-20.0", "-20.0", "0.0", "0.0"}, false},
      {"pre diff at the floor", kRmsSummed, kMatchManual, 1.0, 6.309e-08, 1e-05, 1e-05, 1.0, 1.0,
       1.0, l, {"-inf", "0.0", "-100.0", "-100.0", "0.0", "0.0"}, false},
      {"pre silent", kRmsSummed, kMatchManual, 1.0, 1.0, 9e-06, 0.0, 1.0, m3, 1.0, l,
       {"----", "0.0", "-100.9", "-144.0", "----", "0.0"}, false},
      {"EBU SL", kEbuR128SL, kMatchAuto, 1.0, 1.0, 0.1, 0.0, 1.0, 1.0, 1.0, l,
       {"0.0", "0.0", "-20.7", "-144.7", "0.0", "0.0"}, false},
      {"EBU silence", kEbuR128ML, kMatchAuto, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, l,
       {"----", "0.0", "-inf", "-144.7", "----", "0.0"}, false},
      {"post -3.0 red", kRmsSummed, kMatchManual, 1.0, 1.0, l, l, 1.0, m3, 1.0, l,
       {"0.0", "0.0", "-20.0", "-20.0", "-3.0", "0.0"}, true},
      {"post -2.9 grey", kRmsSummed, kMatchManual, 1.0, 1.0, l, l, 1.0, m29, 1.0, l,
       {"0.0", "0.0", "-20.0", "-20.0", "-2.9", "0.0"}, false},
      {"levels at 1e-5 grey", kRmsSummed, kMatchAuto, 1.0, 1.0, 1e-05, 1e-05, 1.0, m3, 0.5, 1e-05,
       {"0.0", "0.0", "-100.0", "-100.0", "-3.0", "6.0"}, false},
      {"gain stage", kRmsSummed, kMatchGainStage, 1.0, 1.0, l, l, 2.0, m3, 1.0, l,
       {"0.0", "0.0", "-14.0", "-14.0", "0.0", "-6.0"}, false},
      {"gain stage, pre gain 0", kRmsSummed, kMatchGainStage, 0.0, 1.0, l, l, 2.0, m3, 1.0, l,
       {"0.0", "144.0", "-14.0", "-14.0", "0.0", "-inf"}, false},
      {"gain stage, post silent", kRmsSummed, kMatchGainStage, 1.0, 1.0, l, l, 1.0, m3, 1.0, 0.0,
       {"0.0", "0.0", "-20.0", "-20.0", "----", "0.0"}, false},
  };
  MevoxPtr plug = MakeInstance(512, 2, 44100.0);
  Mevox& r = *plug;
  MevoxInternals in(r);
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    in.mMeasureMode = c.measure;
    in.mMatchMode = c.match;
    in.mPreGain = c.preGain;
    in.mPreDiff = c.preDiff;
    in.mPreLoudness = c.preLoudness;
    in.mPreMaxLoudness = c.preMax;
    in.mDrive = c.drive;
    in.mPostDiff = c.postDiff;
    in.mGainDiff = c.gainDiff;
    in.mPostLoudness = c.postLoudness;
    in.UpdateDisplays();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Display(r, i), c.texts[i]) << "display " << i;
    const IColor colour = c.red ? DisplayRed() : DisplayGrey();
    EXPECT_EQ(PostColour(r, 4), colour);
    EXPECT_EQ(PostColour(r, 5), colour);
  }
  // "----" keeps the red of the last update.
  in.mPostDiff = m3;
  in.mMatchMode = kMatchManual;
  in.mPostLoudness = l;
  in.UpdateDisplays();
  ASSERT_EQ(PostColour(r, 4), DisplayRed());
  in.ShowNoDisplays();
  EXPECT_EQ(Display(r, 4), "----");
  EXPECT_EQ(PostColour(r, 4), DisplayRed());
}

TEST_F(PeriodicSection, RoundingClampsAndNeverShowsANegativeZero) {
  EXPECT_EQ(RoundDb(0.0), -144.0);
  EXPECT_EQ(RoundDb(1e300), 144.0);
  EXPECT_EQ(RoundDb(std::nan("")), -144.0);
  EXPECT_EQ(RoundLevelDb(1e300), std::floor(LinearToDb(1e300) * 10.0 + 0.5) / 10.0);
  EXPECT_EQ(RoundDb(0.9999), 0.0);
  char text[16];
  FormatDisplayDb(RoundDb(0.9999), false, true, text, sizeof text);
  EXPECT_STREQ(text, "0.0");
  FormatDisplayDb(-144.0, false, false, text, sizeof text);
  EXPECT_STREQ(text, "-144.0");
}

TEST_F(PeriodicSection, AnEqualTextLeavesTheDisplayUnmarked) {
  MevoxPtr plug = MakeInstance(512, 2, 44100.0);
  IGraphics* g = plug->GetGUI();
  Internals(*plug).ShowNoDisplays();
  g->Tick();
  IControl* display = g->GetControl(46);
  EXPECT_FALSE(display->IsDirty());
  Internals(*plug).ShowNoDisplays();
  EXPECT_FALSE(display->IsDirty());
  Internals(*plug).WriteDisplayText(0, "1.0");
  EXPECT_TRUE(display->IsDirty());
  // Displays [4] and [5] are restyled and marked at every update.
  Internals(*plug).UpdateDisplays();
  g->Tick();
  Internals(*plug).UpdateDisplays();
  EXPECT_FALSE(g->GetControl(47)->IsDirty());
  EXPECT_TRUE(g->GetControl(50)->IsDirty());
}

// Two linked pairs: a Shift-click on one receiver's Active switch turns the other receiver's
// Active off at that one's next section, through its switch, so its host is told.
TEST_F(PeriodicSection, ShiftClickReachesTheOtherChannelsReceiverThroughItsControls) {
  PairRig one(512, 44100.0), two(512, 44100.0);
  one.SetSource(NoiseSource(0.1, 1));
  two.SetSource(NoiseSource(0.1, 2));
  Mevox& r1 = *one.mReceiver;
  Mevox& r2 = *two.mReceiver;
  ASSERT_EQ(r1.LinkChannel(), 1);
  ASSERT_EQ(r2.LinkChannel(), 2);
  std::vector<int> told;
  r2.SetHostCallback([&](HostNotification kind, int index, double) {
    if (kind == kHostValueChanged) told.push_back(index);
  });
  one.Render(44544);
  two.Render(44544);
  IGraphics* g1 = r1.GetGUI();
  const int active = g1->ControlIndexAt(20, 345);
  ASSERT_EQ(g1->GetControl(active)->mBoundParam, kActive);
  Click(g1, 20, 345, Mods("Ls"));
  EXPECT_EQ(Internals(r1).mActive, 0);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kActive);
  two.Render(44544 - 512);
  EXPECT_EQ(Internals(r2).mActive, 1);
  two.Render(512);
  EXPECT_EQ(Internals(r2).mActive, 0);
  EXPECT_EQ(r2.ParamAt(kActive)->Value(), 0.0);
  EXPECT_EQ(r2.GetGUI()->GetControl(active)->mNormValue.Load(), 0.0);
  EXPECT_EQ(std::count(told.begin(), told.end(), kActive), 1);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kNoLinkCommand);
  // The next section of the other receiver shows "----".
  two.Render(44544);
  EXPECT_EQ(Displays(r2), kNoReadings);
}

TEST_F(PeriodicSection, PostedResetsAndBalancesActDirectly) {
  PairRig rig(512, 44100.0);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  Automate(r, kLevelMatch, kMatchManual);
  Automate(r, kPreGainDiffStore, 6.0);
  Automate(r, kGainDiffStore, -2.0);
  rig.Render(44544);
  LinkRecordFor(1).PostCommand(kResetPreGainDiff, 0.0);
  rig.Render(44544);
  EXPECT_EQ(r.PreGain(), 1.0);
  EXPECT_EQ(r.ParamAt(kPreGainDiffStore)->Value(), 0.0);
  // A posted balance in automatic match is cleared without effect.
  Automate(r, kLevelMatch, kMatchAuto);
  Automate(r, kDisableStoreGainDiff, 1);
  const double gain = r.ParamAt(kGainDiffStore)->Value();
  LinkRecordFor(1).PostCommand(kActionBalancePost, 1.0);
  rig.Render(44544);
  EXPECT_EQ(r.ParamAt(kGainDiffStore)->Value(), gain);
  EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
}

// A receiver on channel 1 behind its sender, in manual match with a pre-FX gain of +6 dB and a
// gain difference of -2 dB, levels for the balances to read and meters that hold something.
class CommandRig {
 public:
  CommandRig() {
    Mevox& r = *mReceiver;
    EXPECT_EQ(r.Mode(), kReceiver);
    Automate(r, kLevelMatch, kMatchManual);
    Automate(r, kPreGainDiffStore, 6.0);
    Automate(r, kGainDiffStore, -2.0);
    MevoxInternals in = Internals(r);
    in.mPreDiff = 4.0;
    in.mPreMaxDiff = 2.0;
    in.mPostDiff = 0.5;
    in.mPreMaxLoudness = 0.3;
    in.mPreMeter.mCount = 5;
    r.SetHostCallback([this](HostNotification kind, int index, double) {
      if (kind == kHostValueChanged) mTold.push_back(index);
    });
  }
  // Posts the command to the receiver's channel and runs its next periodic section.
  void Apply(int id, double value) {
    LinkRecordFor(1).PostCommand(id, value);
    MevoxInternals in = Internals(*mReceiver);
    in.mDisplayCounter = in.mDisplayInterval - 1;
    in.PeriodicSection(1, true);
  }
  int Told(int index) const {
    return static_cast<int>(std::count(mTold.begin(), mTold.end(), index));
  }
  bool MetersCleared() {
    return mReceiver->PreMaxLoudness() == 0.0 && Internals(*mReceiver).mPreMeter.mCount == 0;
  }

  MevoxPtr mSender = MakeInstance(512, 2, 44100.0);
  MevoxPtr mReceiver = MakeInstance(512, 2, 44100.0);
  std::vector<int> mTold;
};

// The six settings arrive as the user's edit of the receiver's controls: the parameter and
// its mirror take the posted value and the host is told once.
TEST_F(PeriodicSection, APostedSettingIsTheUsersEditAtTheNextSection) {
  using Mirror = double (*)(MevoxInternals&);
  struct Case {
    int id;
    double value;
    Mirror mirror;
  } cases[] = {
      {kActive, 0, [](MevoxInternals& in) -> double { return in.mActive; }},
      {kDriveFX, -4.5, [](MevoxInternals& in) -> double { return in.mDriveFXDb; }},
      {kABFX, 0, [](MevoxInternals& in) -> double { return in.mABFX; }},
      {kLevelMatch, kMatchGainStage, [](MevoxInternals& in) -> double { return in.mMatchMode; }},
      {kDeltaMonitor, 1, [](MevoxInternals& in) -> double { return in.mDeltaMonitor; }},
      {kDisableStoreGainDiff, 1,
       [](MevoxInternals& in) -> double { return in.mDisableStoreGainDiff; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CommandRig rig;
    ASSERT_NE(rig.mReceiver->ParamAt(c.id)->Value(), c.value);
    rig.Apply(c.id, c.value);
    EXPECT_EQ(rig.mReceiver->ParamAt(c.id)->Value(), c.value);
    MevoxInternals in = Internals(*rig.mReceiver);
    EXPECT_EQ(c.mirror(in), c.value);
    EXPECT_EQ(rig.Told(c.id), 1);
    EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
  }
}

// Resets and balances act directly on the gains, each in the match modes it applies to,
// clearing the meters where the local control does; the posted value does not count.
TEST_F(PeriodicSection, EachPostedResetAndBalanceActsInTheModesItAppliesTo) {
  const double pre = 6.0, gain = -2.0;
  struct Case {
    int id;
    int match;
    double preDb, gainDb;
    bool clears;
  } cases[] = {
      {kResetPreGainDiff, kMatchManual, 0.0, gain, true},
      {kResetSenderRMSDB, kMatchManual, pre, gain, true},
      {kResetGainDiff, kMatchManual, pre, 0.0, false},
      {kResetGainDiff, kMatchAuto, pre, gain, false},
      // From the maximum (2.0), not the current level (4.0).
      {kActionBalancePre, kMatchManual, LinearToDb(DbToLinear(pre) * 2.0), gain, true},
      {kActionBalancePost, kMatchManual, pre, LinearToDb(DbToLinear(gain) * 0.5), false},
      {kActionBalancePost, kMatchAuto, pre, gain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " in match mode " << c.match);
    CommandRig rig;
    Mevox& r = *rig.mReceiver;
    Automate(r, kDisableStoreGainDiff, 1);  // no follow in automatic match
    Automate(r, kLevelMatch, c.match);
    rig.Apply(c.id, 0.0);
    EXPECT_NEAR(r.ParamAt(kPreGainDiffStore)->Value(), c.preDb, 1e-9);
    EXPECT_NEAR(r.ParamAt(kGainDiffStore)->Value(), c.gainDb, 1e-9);
    EXPECT_NEAR(r.PreGain(), DbToLinear(c.preDb), 1e-9);
    EXPECT_NEAR(r.GainDiff(), DbToLinear(c.gainDb), 1e-9);
    EXPECT_EQ(rig.MetersCleared(), c.clears);
    EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
  }
}

// The command comes first: a posted switch to automatic match lets the stored gain follow
// the measured one in the same section.
TEST_F(PeriodicSection, ThePostedCommandRunsBeforeTheAutomaticFollow) {
  CommandRig rig;
  Internals(*rig.mReceiver).mGainDiff = 2.0;
  rig.Apply(kLevelMatch, kMatchAuto);
  EXPECT_EQ(rig.mReceiver->MatchMode(), kMatchAuto);
  EXPECT_NEAR(rig.mReceiver->ParamAt(kGainDiffStore)->Value(), LinearToDb(2.0), 1e-9);
}

// A command applied from another pair's post is not posted again, whatever modifiers the
// applying editor recorded last; so a plain click that undoes a Shift-click stays undone.
TEST_F(PeriodicSection, AnAppliedPostIsNeverPostedAgain) {
  PairRig one(512, 44100.0), two(512, 44100.0);
  one.SetSource(NoiseSource(0.1, 1));
  two.SetSource(NoiseSource(0.1, 2));
  Mevox& r1 = *one.mReceiver;
  Mevox& r2 = *two.mReceiver;
  one.Render(44544);
  two.Render(44544);
  r2.GetGUI()->OnMouseOver(200, 5, Mods("s"));  // the pointer over R2's editor, Shift held
  IGraphics* g1 = r1.GetGUI();
  IControl* ab = nullptr;
  for (IControl* control : g1->mControlList)
    if (control->mBoundParam == kABFX) ab = control;
  ASSERT_NE(ab, nullptr);
  const int x = ab->mDrawRect.left + 4, y = ab->mDrawRect.top + 4;
  Click(g1, x, y, Mods("Ls"));
  ASSERT_EQ(r1.ParamAt(kABFX)->Value(), 0.0);
  Click(g1, x, y);  // back to 1; a plain click posts nothing
  ASSERT_EQ(r1.ParamAt(kABFX)->Value(), 1.0);
  EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().value, 0.0);

  two.Render(44544);
  EXPECT_EQ(r2.ParamAt(kABFX)->Value(), 0.0);
  EXPECT_EQ(LinkRecordFor(1).ReadCommand().id, kNoLinkCommand);
  one.Render(44544);
  EXPECT_EQ(r1.ParamAt(kABFX)->Value(), 1.0);
}

// A post waits on a channel without a receiver, but is not for one that joins it later.
TEST_F(PeriodicSection, AReceiverThatJoinsDropsAPostMadeBeforeIt) {
  PairRig one(512, 44100.0);
  one.SetSource(NoiseSource(0.1, 1));
  one.Render(44544);
  IGraphics* g1 = one.mReceiver->GetGUI();
  Click(g1, 20, 345, Mods("Ls"));  // Active off, posted to every other channel
  Click(g1, 20, 345);              // and on again with a plain click
  ASSERT_EQ(one.mReceiver->ParamAt(kActive)->Value(), 1.0);
  ASSERT_EQ(LinkRecordFor(2).ReadCommand().id, kActive);

  PairRig two(512, 44100.0);
  two.SetSource(NoiseSource(0.1, 2));
  ASSERT_EQ(two.mReceiver->LinkChannel(), 2);
  two.Render(2 * 44544);
  EXPECT_EQ(two.mReceiver->ParamAt(kActive)->Value(), 1.0);
  EXPECT_EQ(Internals(*two.mReceiver).mActive, 1);
  EXPECT_EQ(LinkRecordFor(2).ReadCommand().id, kNoLinkCommand);

  // Moving onto a channel is joining it, too.
  LinkRecordFor(5).PostCommand(kActive, 0.0);
  Automate(*two.mReceiver, kLinkChannel, 5);
  EXPECT_EQ(LinkRecordFor(5).ReadCommand().id, kNoLinkCommand);
}

// The stored gain difference follows the measured one only in automatic match with the
// storage enabled, reported at most once a section.
TEST_F(PeriodicSection, StoredGainFollowsTheMeasuredOneInAutomaticMatch) {
  struct FollowCase {
    int match, disable;
    bool follows;
  };
  const FollowCase cases[] = {{kMatchAuto, 0, true},
                              {kMatchAuto, 1, false},
                              {kMatchManual, 0, false},
                              {kMatchGainStage, 0, false}};
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.match * 10 + c.disable);
    PairRig rig(512, 44100.0);
    rig.SetChain(-6.0, 0);
    rig.SetSource(NoiseSource(0.1));
    Mevox& r = *rig.mReceiver;
    Automate(r, kLevelMatch, c.match);
    Automate(r, kDisableStoreGainDiff, c.disable);
    int told = 0;
    r.SetHostCallback([&](HostNotification kind, int index, double) {
      told += kind == kHostValueChanged && index == kGainDiffStore;
    });
    rig.Render(5 * 44544);
    if (c.follows) {
      EXPECT_NEAR(r.ParamAt(kGainDiffStore)->Value(), -6.0, 0.3);
      EXPECT_LE(told, 5);
      EXPECT_EQ(Display(r, 5), "6.0");
    } else {
      EXPECT_EQ(r.ParamAt(kGainDiffStore)->Value(), 0.0);
      EXPECT_EQ(told, 0);
    }
  }
}

// The audio thread writes texts and styles while the editor paints and reads them.
TEST_F(PeriodicSection, DisplayTextsAreNeverReadTornWhileTheEditorPaints) {
  PairRig rig(64, 8000.0);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  Automate(r, kRMS_Mode, kMaxPeak);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    for (int i = 0; i < 100 && !stop.load(); ++i) {
      rig.SetChain(i % 2 ? -6.0 : 3.0, 0);
      rig.Render(8000);
    }
    stop = true;
  });
  IGraphics* g = r.GetGUI();
  auto* display = dynamic_cast<ITextControl2*>(g->GetControl(50));
  int reads = 0;
  while (!stop.load()) {
    g->Tick();
    char text[ITextControl2::kLabelCapacity];
    if (display->ReadLabelText(text, sizeof text)) {
      ++reads;
      const std::string s(text);
      ASSERT_TRUE(s.empty() || s == "----" || s == "-inf" || s.find('.') == s.size() - 2) << s;
    }
    IText style;
    if (display->ReadTextStyle(&style)) {
      ASSERT_EQ(style.mPointSize, 20);
    }
  }
  audio.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
