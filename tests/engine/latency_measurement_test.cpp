#include <gtest/gtest.h>

#include <cmath>

#include "engine/editor_layout.h"
#include "editor/click_controls.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "support/pair_rig.h"
#include "support/mevox_internals.h"

namespace {

struct ChainCase {
  double gainDb;
  int delay;
  int block;
};

class LatencyMeasurement : public ::testing::TestWithParam<ChainCase> {};

// The host renders sender, chain, receiver; the receiver asks for an impulse, finds it
// behind the chain and takes the chain's delay as its latency.
TEST_P(LatencyMeasurement, MeasuresTheChainEndToEnd) {
  const ChainCase c = GetParam();
  PairRig rig(c.block);
  rig.SetChain(c.gainDb, c.delay);
  rig.SetSource(NoiseSource(0.1));
  rig.Render(4 * c.block);
  Mevox& r = *rig.mReceiver;
  r.OnParameterChange(kActionMeasureLatency);
  ASSERT_TRUE(r.MeasuringLatency());
  for (int i = 0; i < 800 && Internals(r).mMeasuringLatency; ++i) rig.Render(c.block * 4);
  ASSERT_FALSE(r.MeasuringLatency());
  EXPECT_EQ(r.Latency(), c.delay);
  EXPECT_EQ(r.ParamAt(kLatency)->Value(), c.delay);
  EXPECT_EQ(Internals(r).mDelayLine[0].mLength, c.delay);
  // The output fades in again after the measurement.
  EXPECT_GT(Internals(r).mFadeCounter, 0);
  // The receiver's next block tells the sender.
  rig.Render(c.block);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkNormal);
}

INSTANTIATE_TEST_SUITE_P(Chains, LatencyMeasurement,
                         ::testing::Values(ChainCase{6.0, 300, 512},
                                           // A unity chain only shows on the second try.
                                           ChainCase{0.0, 300, 512},
                                           ChainCase{-6.0, 1000, 256},
                                           ChainCase{3.0, 0, 512},
                                           ChainCase{3.0, 2000, 64},
                                           // Long chains at large blocks, exact to the frame.
                                           ChainCase{6.0, 176400, 8192},
                                           ChainCase{6.0, 176200, 2048},
                                           ChainCase{0.0, 176000, 1000},
                                           ChainCase{0.0, 176399, 1000}));

TEST(LatencyDelay, PreFxReachesTheMetersExactlyLatencyLate) {
  PairRig rig(128);
  Mevox& r = *rig.mReceiver;
  Automate(r, kLatency, 100);
  Automate(r, kABFX, 0);
  // An impulse at frame 1000 of the input leaves the receiver at frame 1100.
  rig.SetSource([](int64_t frame, int) { return frame == 1000 ? 1.0f : 0.0f; });
  int64_t seen = -1;
  for (int64_t block = 0; block < 20 && seen < 0; ++block) {
    rig.Render(128);
    for (int i = 0; i < 128; ++i)
      if (rig.LastOutput()[0][static_cast<size_t>(i)] != 0.0f) seen = block * 128 + i;
  }
  EXPECT_EQ(seen, 1100);
}

TEST(LatencyAction, SecondPressStopsWithoutApplying) {
  PairRig rig(512);
  Mevox& r = *rig.mReceiver;
  rig.Render(1024);
  rig.SetSource(NoiseSource(0.3));
  r.OnParameterChange(kActionMeasureLatency);
  rig.Render(1024);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
  // While it measures, the receiver outputs silence and meters nothing.
  for (const auto& channel : rig.LastOutput())
    for (float s : channel) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(r.PreLoudness(), 0.0);
  EXPECT_EQ(r.PostLoudness(), 0.0);
  Internals(r).mPreMaxLoudness = 0.5;
  r.OnParameterChange(kActionMeasureLatency);
  EXPECT_FALSE(r.MeasuringLatency());
  EXPECT_EQ(r.PreMaxLoudness(), 0.0);
  EXPECT_FALSE(Internals(r).mLatencyDetector.Active());
  rig.Render(1024);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkNormal);
  EXPECT_EQ(r.Latency(), 0);
}

}  // namespace

namespace {

// A chain longer than the delay lines hold, by up to the margin of a try: the detector
// confirms it, and as the delay lines cannot follow, nothing is found; the Latency stays.
TEST(LatencyMeasurementBeyondRange, KeepsTheLatencyForAChainTheDelayLinesCannotHold) {
  for (int extra : {1, 100, 999}) {
    SCOPED_TRACE(extra);
    PairRig rig(512);
    rig.SetChain(6.0, kMaxDelaySamples + extra);
    Mevox& r = *rig.mReceiver;
    Automate(r, kLatency, 1234);
    rig.Render(2048);
    r.OnParameterChange(kActionMeasureLatency);
    for (int i = 0; i < 3000 && Internals(r).mMeasuringLatency; ++i) rig.Render(512);
    ASSERT_FALSE(r.MeasuringLatency());
    EXPECT_EQ(Internals(r).mLatencyDetector.mResult, kMaxDelaySamples + extra);
    EXPECT_EQ(Internals(r).mLatencyDetector.mFound, 0);
    EXPECT_EQ(r.Latency(), 1234);
    EXPECT_EQ(r.ParamAt(kLatency)->Value(), 1234);
    EXPECT_EQ(Internals(r).mDelayLine[0].mLength, 1234);
  }
}

}  // namespace

namespace {

constexpr double kSixDb = 6.020599913279624;  // 20 log10(2)

// The gain difference a +6 dB chain with a 300-sample delay reads in a measure mode once
// the meters' first window after a fresh start is full (Max Peak: a little later): after a
// measurement, or after a reset of the meters on a pair set to the same latency by hand.
double GainDiffDbAfter(bool measure, int mode) {
  PairRig rig(512);
  rig.SetChain(6.0, 300);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  Automate(r, kRMS_Mode, mode);
  if (!measure) Automate(r, kLatency, 300);
  rig.Render(4096);
  if (measure) {
    r.OnParameterChange(kActionMeasureLatency);
    for (int i = 0; i < 100 && Internals(r).mMeasuringLatency; ++i) rig.Render(512);
    EXPECT_FALSE(r.MeasuringLatency());
    EXPECT_EQ(r.Latency(), 300);
  } else {
    Automate(r, kResetSenderRMSDB, 1);
  }
  // Max Peak: a window that the hold-off after a measurement outlasts, so read later.
  if (mode == kMaxPeak) rig.Render(4096);
  while (!Internals(r).mPostMeter.WindowFull()) rig.Render(512);
  // The automatic match trusts a gain after a second of the meters' brackets.
  rig.Render(72000);
  return LinearToDb(r.GainDiff());
}

// Neither the detected impulse nor the block the sender still sends silent reaches the
// meters after a measurement.
TEST(LatencyMeasurementEnd, GainDifferenceReadsAsWithoutAMeasurement) {
  for (int mode : {kMaxPeak, kEbuR128SL}) {
    SCOPED_TRACE(mode);
    const double plain = GainDiffDbAfter(false, mode);
    EXPECT_NEAR(plain, 6.0, 0.001);
    EXPECT_NEAR(GainDiffDbAfter(true, mode), plain, 0.001);
  }
}

IColor PostColour(Mevox& plug) {
  auto* d = dynamic_cast<ITextControl2*>(plug.GetGUI()->GetControl(plug.DisplayControl(4)));
  IText style;
  EXPECT_TRUE(d->ReadTextStyle(&style));
  return style.mTextColor;
}

// A measurement stopped 0, 1 or 2 blocks after its start, while its impulse is still on its
// way through a chain longer than a block, never lets that impulse out, into the output or
// into the post-FX meter (in Max Peak it would turn the post-FX display red), whatever the
// Latency says: the receiver mutes until the longest chain the delay lines hold can have
// brought it back, then fades in.
TEST(LatencyAction, StopRightAfterStartLetsNoImpulseThrough) {
  for (int knownLatency : {0, 1500}) {
    for (int blocks = 0; blocks <= 2; ++blocks) {
      SCOPED_TRACE(knownLatency + blocks);
      PairRig rig(512);
      rig.SetChain(kSixDb, 1500);
      rig.SetSource(NoiseSource(0.1));
      Mevox& r = *rig.mReceiver;
      // Output at the input's level.
      Automate(r, kLevelMatch, kMatchManual);
      Automate(r, kGainDiffStore, kSixDb);
      Automate(r, kRMS_Mode, kMaxPeak);
      Automate(r, kLatency, knownLatency);
      rig.Render(4096);
      rig.ResetStats();
      r.OnParameterChange(kActionMeasureLatency);
      rig.Render(512 * blocks);
      r.OnParameterChange(kActionMeasureLatency);
      ASSERT_FALSE(r.MeasuringLatency());
      for (int second = 0; second < 10; ++second) {
        rig.Render(48000);
        EXPECT_EQ(PostColour(r), DisplayGrey()) << second;
      }
      EXPECT_LE(rig.OutputPeak(), rig.InputPeak());
      EXPECT_GT(rig.OutputPeak(), 0.5 * rig.InputPeak());
    }
  }
}

// The end of a measurement clears both meters and the pre-FX maximum, and the output fades
// in again: 1/F on the frame that ended it, k/F on the k-th, the full level from the F-th
// (F = 5 s of frames).
TEST(LatencyMeasurementEnd, ClearsTheMetersAndFadesInOverFiveSeconds) {
  PairRig rig(512);
  rig.SetChain(kSixDb, 300);
  rig.SetSource([](int64_t, int c) { return c == 0 ? 0.25f : 0.125f; });
  Mevox& r = *rig.mReceiver;
  Automate(r, kLevelMatch, kMatchManual);
  Automate(r, kGainDiffStore, kSixDb);  // output at the input's level
  rig.Render(2048);
  r.OnParameterChange(kActionMeasureLatency);
  rig.Render(512);
  ASSERT_TRUE(r.MeasuringLatency());
  ASSERT_EQ(Internals(r).mPostMeter.mCount, 512);
  Internals(r).mPreMaxLoudness = 0.5;
  // The impulse is detected in the second block, and each confirmation comes back after
  // its wait: the measurement ends in the block of the second.
  for (int64_t frames = 512; r.MeasuringLatency() && frames <= LatencyDetector::MaxFrames(512);
       frames += 512)
    rig.Render(512);
  ASSERT_FALSE(r.MeasuringLatency());
  // The measurement ended on the impulse's frame, the first of this block to sound.
  const std::vector<float>& out = rig.LastOutput()[0];
  int end = 0;
  while (end < 512 && out[static_cast<size_t>(end)] == 0.0f) ++end;
  ASSERT_EQ(end, 300);
  const double fade = 5 * 48000;
  EXPECT_FLOAT_EQ(out[300], 1.0 / fade);  // the impulse (2.0 behind the chain), halved
  EXPECT_LE(Internals(r).mPostMeter.mCount, 512 - end);
  EXPECT_LE(Internals(r).mPreMeter.mCount, 512 - end);
  EXPECT_LT(r.PreMaxLoudness(), 1e-9);

  int64_t k = 512 - end;  // frames from the end on, at the last frame of the block
  for (int64_t seconds : {1, 3}) {
    while (k < seconds * 48000) {
      rig.Render(512);
      k += 512;
    }
    EXPECT_NEAR(rig.LastOutput()[0][511], 0.25 * k / fade, 1e-7);
    EXPECT_NEAR(rig.LastOutput()[1][511], 0.125 * k / fade, 1e-7);
  }
  while (k < fade) {
    rig.Render(512);
    k += 512;
  }
  EXPECT_EQ(rig.LastOutput()[0][511], 0.25f);
  EXPECT_EQ(Internals(r).mFadeCounter, 0);
}

// While Active is off the receiver writes bypass, and the detector's request for an impulse
// waits: the sender never sends it, and the measurement makes no progress until Active is on.
TEST(LatencyMeasurementWhileInactive, RequestIsWithheldUntilActiveIsOn) {
  PairRig rig(512);
  rig.SetChain(6.0, 300);
  rig.SetSource([](int64_t, int) { return 0.1f; });
  Mevox& r = *rig.mReceiver;
  Automate(r, kActive, 0);
  rig.Render(1024);
  r.OnParameterChange(kActionMeasureLatency);
  rig.ResetStats();
  rig.Render(8 * 512);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkBypass);
  EXPECT_EQ(Internals(r).mLatencyDetector.Request(), LatencyDetector::kRequestImpulse);
  EXPECT_EQ(Internals(r).mLatencyDetector.mCount, 0);
  EXPECT_TRUE(r.MeasuringLatency());
  EXPECT_LE(rig.ChainInputPeak(), 0.1f);  // no impulse went into the chain
  Automate(r, kActive, 1);
  for (int i = 0; i < 100 && Internals(r).mMeasuringLatency; ++i) rig.Render(512);
  EXPECT_FALSE(r.MeasuringLatency());
  EXPECT_EQ(r.Latency(), 300);
}

}  // namespace

namespace {

// The longest a measurement may take, in frames of linked, active receiver blocks.
int64_t MeasurementBound(int block) { return LatencyDetector::MaxFrames(block); }

// Renders until the measurement ends, at most the bound and a block; returns the frames.
int64_t RenderUntilMeasured(PairRig& rig) {
  int64_t frames = 0;
  while (rig.mReceiver->MeasuringLatency() && frames <= MeasurementBound(rig.mBlock)) {
    rig.Render(rig.mBlock);
    frames += rig.mBlock;
  }
  return frames;
}

struct ProgrammeCase {
  const char* name;
  std::function<float(int64_t, int)> source;
  double chainGainDb;
};

// Loud programme still in the chain when the measurement starts: it ends within its bound
// and finds the chain's latency, not the programme.
TEST(LatencyMeasurementUnderProgramme, FindsTheChainsLatency) {
  const ProgrammeCase cases[] = {
      {"sine at 0 dBFS through +1 dB", SineSource(1.0, 1000.0, 48000.0), 1.0},
      // Uniform noise at -3 dBFS RMS through +6 dB.
      {"noise through +6 dB", NoiseSource(std::sqrt(3.0) * 0.7079457843841379), 6.0},
  };
  for (const ProgrammeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PairRig rig(512);
    rig.SetChain(c.chainGainDb, 300);
    rig.SetSource(c.source);
    Mevox& r = *rig.mReceiver;
    Automate(r, kLatency, 123);
    rig.Render(100 * 512);
    r.OnParameterChange(kActionMeasureLatency);
    const int64_t frames = RenderUntilMeasured(rig);
    EXPECT_FALSE(r.MeasuringLatency());
    EXPECT_LE(frames, MeasurementBound(512));
    EXPECT_EQ(r.Latency(), 300);
    EXPECT_EQ(r.ParamAt(kLatency)->Value(), 300);
    EXPECT_EQ(r.GetGUI()->GetControl(Internals(r).mLatencyButton)->mNormValue.Load(), 0.0);
    EXPECT_FALSE(r.GetGUI()->GetControl(9)->IsDimmed());
    // The programme plays again.
    rig.Render(5 * 48000);
    rig.ResetStats();
    rig.Render(48000);
    EXPECT_GT(rig.OutputPeak(), 0.5);
  }
}

// A measurement whose impulse never comes back keeps the latency it had; one whose chain has
// no latency measures 0.
TEST(LatencyMeasurementEnd, KeepsTheLatencyWhenNoImpulseIsFound) {
  struct Case {
    double chainGainDb;  // -1000: the chain silences everything
    int delay;
    int expected;
  };
  for (const Case& c : {Case{-1000.0, 300, 300}, Case{6.0, 0, 0}}) {
    SCOPED_TRACE(c.delay);
    PairRig rig(512);
    rig.SetChain(c.chainGainDb, c.delay);
    Mevox& r = *rig.mReceiver;
    Automate(r, kLatency, 300);
    rig.Render(2048);
    r.OnParameterChange(kActionMeasureLatency);
    RenderUntilMeasured(rig);
    ASSERT_FALSE(r.MeasuringLatency());
    EXPECT_EQ(r.Latency(), c.expected);
    EXPECT_EQ(r.ParamAt(kLatency)->Value(), c.expected);
    EXPECT_EQ(Internals(r).mDelayLine[0].mLength, c.expected);
    EXPECT_EQ(r.GetGUI()->GetControl(Internals(r).mLatencyButton)->mNormValue.Load(), 0.0);
    EXPECT_TRUE(r.GetGUI()->GetControl(15)->IsDimmed());  // EBU R128 SL's grey is back
  }
}

// Moving the instance or turning it off during a measurement stops the measurement as the
// button does, and the old channel's sender plays again.
TEST(LatencyMeasurementInterrupted, ByARoleChannelOrActiveChangeStopsIt) {
  enum How { kRole, kChannel, kActiveOff, kPostedActiveOff };
  for (How how : {kRole, kChannel, kActiveOff, kPostedActiveOff}) {
    SCOPED_TRACE(how);
    MevoxPtr s = MakeInstance(512);
    MevoxPtr r = MakeInstance(512);
    ASSERT_EQ(r->Mode(), kReceiver);
    std::vector<std::vector<float>> buffers;
    const auto block = [&](float input) {
      buffers.assign(2, std::vector<float>(512, input));
      RenderInPlace(*s, buffers);
      const float senderOut = buffers[0][100];
      // The chain silences everything: the measurement cannot end on its own.
      buffers.assign(2, std::vector<float>(512, 0.0f));
      RenderInPlace(*r, buffers);
      return senderOut;
    };
    for (int i = 0; i < 4; ++i) block(0.25f);
    r->OnParameterChange(kActionMeasureLatency);
    for (int i = 0; i < 3; ++i) block(0.25f);
    ASSERT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
    switch (how) {
      case kRole: Automate(*r, kMode, kSender); break;
      case kChannel: Automate(*r, kLinkChannel, 5); break;
      case kActiveOff: Automate(*r, kActive, 0); break;
      case kPostedActiveOff:
        LinkRecordFor(1).PostCommand(kActive, 0.0);
        for (int i = 0; i < 100 && r->ParamAt(kActive)->Value() != 0.0; ++i) block(0.25f);
        ASSERT_EQ(r->ParamAt(kActive)->Value(), 0.0);
        break;
    }
    EXPECT_FALSE(r->MeasuringLatency());
    EXPECT_FALSE(Internals(*r).mLatencyDetector.Active());
    IGraphics* g = r->GetGUI();
    EXPECT_EQ(g->GetControl(Internals(*r).mLatencyButton)->mNormValue.Load(), 0.0);
    for (int i : {9, 10, 11}) EXPECT_FALSE(g->GetControl(i)->IsDimmed()) << i;
    if (how != kRole) {
      EXPECT_FALSE(g->GetControl(26)->IsDimmed());  // Active
    }
    block(0.25f);
    EXPECT_NE(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
    EXPECT_NE(LinkRecordFor(1).mLinkState.load(), kLinkImpulse);
    EXPECT_EQ(block(0.25f), 0.25f);
    LinkRecordFor(1).ClearCommand(LinkRecordFor(1).ReadCommand());
  }
}

// A receiver taken out of the session during a measurement leaves its sender playing.
TEST(LatencyMeasurementInterrupted, RemovingTheReceiverLeavesItsSenderPlaying) {
  MevoxPtr s = MakeInstance(512);
  MevoxPtr r = MakeInstance(512);
  ASSERT_EQ(r->Mode(), kReceiver);
  std::vector<std::vector<float>> buffers;
  const auto senderBlock = [&] {
    buffers.assign(2, std::vector<float>(512, 0.25f));
    RenderInPlace(*s, buffers);
    return buffers[0][100];
  };
  for (int i = 0; i < 4; ++i) {
    senderBlock();
    buffers.assign(2, std::vector<float>(512, 0.0f));
    RenderInPlace(*r, buffers);
  }
  r->OnParameterChange(kActionMeasureLatency);
  for (int i = 0; i < 3; ++i) {
    senderBlock();
    buffers.assign(2, std::vector<float>(512, 0.0f));
    RenderInPlace(*r, buffers);
  }
  ASSERT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
  r.reset();
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkNormal);
  senderBlock();
  EXPECT_EQ(senderBlock(), 0.25f);
}

// When a measurement's greys are taken back, RMS Window and InverseMatch keep the greys of
// the measure and match modes, whether the measurement ended or was stopped.
TEST(LatencyMeasurementEnd, LeavesTheModesGreys) {
  struct Case {
    int measure, match;
    bool stop;
  };
  const Case cases[] = {{kEbuR128SL, kMatchAuto, false}, {kEbuR128SL, kMatchAuto, true},
                        {kRmsSummed, kMatchGainStage, false}, {kRmsSummed, kMatchGainStage, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measure * 10 + c.match + (c.stop ? 100 : 0));
    PairRig rig(512);
    rig.SetChain(6.0, 300);
    Mevox& r = *rig.mReceiver;
    Automate(r, kRMS_Mode, c.measure);
    Automate(r, kLevelMatch, c.match);
    rig.Render(2048);
    r.OnParameterChange(kActionMeasureLatency);
    if (c.stop) r.OnParameterChange(kActionMeasureLatency);
    else RenderUntilMeasured(rig);
    ASSERT_FALSE(r.MeasuringLatency());
    IGraphics* g = r.GetGUI();
    EXPECT_EQ(g->GetControl(15)->IsDimmed(), c.measure == kEbuR128SL);
    EXPECT_EQ(g->GetControl(20)->IsDimmed(), c.match == kMatchGainStage);
    EXPECT_FALSE(g->GetControl(9)->IsDimmed());
  }
}

}  // namespace

namespace {

bool ButtonLit(Mevox& r) {
  return r.GetGUI()->GetControl(Internals(r).mLatencyButton)->mNormValue.Load() != 0.0;
}

// A measurement stopped while its impulse is on its way through a +12 dB chain of 44100
// samples, by the button, Active off, a move of role or channel or a stream reset: the
// instance's output stays silent until the longest latency the delay lines hold and two
// blocks have passed since the impulse was handed on, then fades in; the impulse never
// comes out, nothing is applied, and the view is the one of no measurement.
TEST(LatencyMeasurementInterrupted, NoImpulseComesOutAfterAStop) {
  enum How { kCancel, kActiveOff, kRole, kChannel, kStreamReset };
  for (How how : {kCancel, kActiveOff, kRole, kChannel, kStreamReset}) {
    SCOPED_TRACE(how);
    PairRig rig(512);
    rig.SetChain(12.0, 44100);
    rig.SetSource(NoiseSource(0.01));
    Mevox& r = *rig.mReceiver;
    Automate(r, kLatency, 123);
    rig.Render(48000);
    r.OnParameterChange(kActionMeasureLatency);
    rig.Render(512);  // the impulse is handed on in this block
    ASSERT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkImpulse);
    rig.Render(512);
    switch (how) {
      case kCancel: r.OnParameterChange(kActionMeasureLatency); break;
      case kActiveOff: Automate(r, kActive, 0); break;
      case kRole: Automate(r, kMode, kSender); break;
      case kChannel: Automate(r, kLinkChannel, 5); break;
      case kStreamReset:
        rig.mSender->WrapperSetUp(256, 2, 2, 48000.0);
        r.WrapperSetUp(256, 2, 2, 48000.0);
        rig.mBlock = 256;
        break;
    }
    EXPECT_FALSE(r.MeasuringLatency());
    EXPECT_FALSE(ButtonLit(r));
    EXPECT_EQ(r.Latency(), 123);
    if (how != kRole) {
      EXPECT_FALSE(r.GetGUI()->GetControl(9)->IsDimmed());
      EXPECT_TRUE(r.GetGUI()->GetControl(15)->IsDimmed());  // EBU R128 SL's own grey
    }
    // Silent until 176400 frames and two blocks past the hand-on (1024 frames ago).
    rig.ResetStats();
    int64_t frames = 1024;
    while (frames + rig.mBlock <= kMaxDelaySamples + 2 * 512) {
      rig.Render(rig.mBlock);
      frames += rig.mBlock;
    }
    EXPECT_EQ(rig.OutputPeak(), 0.0);
    // Then the programme (matched down in the processed cases), never the impulse (4.0
    // behind the chain).
    rig.Render(5 * 48000);
    EXPECT_GT(rig.OutputPeak(), 0.005);
    EXPECT_LE(rig.OutputPeak(), 0.04 + 1e-6);
  }
}

// A measurement that waits unlinked passes the input: no impulse of this receiver can be on
// its way, so nothing is silenced.
TEST(LatencyMeasurementInterrupted, InputPassesWhileMeasuringUnlinked) {
  MevoxPtr s = MakeInstance(512);
  MevoxPtr r = MakeInstance(512);
  ASSERT_EQ(r->Mode(), kReceiver);
  r->OnParameterChange(kActionMeasureLatency);
  std::vector<std::vector<float>> buffers(2, std::vector<float>(512, 0.5f));
  RenderInPlace(*r, buffers);  // no sender block arrived
  for (const auto& channel : buffers)
    for (float x : channel) ASSERT_EQ(x, 0.5f);
  EXPECT_TRUE(r->MeasuringLatency());
}

// Active off during a measurement and on again long after: the mute and the fade-in ran in
// rendered time meanwhile, so the chain plays at once at its level, with no dip.
TEST(LatencyMeasurementInterrupted, ActiveOnLongAfterAStopPlaysAtOnce) {
  PairRig rig(512);
  rig.SetChain(-1.0, 300);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  rig.Render(48000);
  r.OnParameterChange(kActionMeasureLatency);
  rig.Render(24000);
  ASSERT_TRUE(r.MeasuringLatency());  // the unity-or-less chain needs a later try
  Automate(r, kActive, 0);
  rig.Render(12 * 48000);
  Automate(r, kActive, 1);
  rig.Render(512);
  rig.ResetStats();
  rig.Render(12000);
  EXPECT_NEAR(rig.OutputRmsDb() - rig.InputRmsDb(), -1.0, 0.2);
}

// A stop, then Active off for 4 s: the mute (3.7 s from the hand-on) and the fade-in after
// it run in rendered time, so once Active is on again the fade goes on from where that time
// brought it, neither from its start nor as if it had begun at the stop.
TEST(LatencyMeasurementInterrupted, TheFadeInGoesOnInRenderedTimeWhileActiveIsOff) {
  PairRig rig(512);
  rig.SetChain(0.0, 300);
  rig.SetSource([](int64_t, int) { return 0.1f; });
  Mevox& r = *rig.mReceiver;
  Automate(r, kLevelMatch, kMatchManual);  // the output is the chain's, times the fade
  rig.Render(48000);
  r.OnParameterChange(kActionMeasureLatency);
  rig.Render(512);  // the impulse is handed on in this block
  Automate(r, kActive, 0);
  ASSERT_FALSE(r.MeasuringLatency());
  rig.Render(4 * 48000);
  Automate(r, kActive, 1);
  rig.Render(512);
  // Muted until 176400 + 2 x 512 frames past the hand-on, fading in from there.
  const double faded = 512 + 4 * 48000 - (kMaxDelaySamples + 2 * 512);
  const double gain = rig.LastOutput()[0][0] / 0.1;
  EXPECT_NEAR(gain, faded / (5 * 48000), 0.01);
}

// A measurement that ends with nothing found while its last impulse is still on its way
// through a chain longer than the delay lines (block 8192, chain 179000: each impulse comes
// after its try) keeps the rest of the block quiet where it comes, and the blocks after it.
TEST(LatencyMeasurementEnd, NothingFoundKeepsTheLastImpulseQuiet) {
  PairRig rig(8192);
  rig.SetChain(6.0, 179000);
  Mevox& r = *rig.mReceiver;
  Automate(r, kLatency, 1234);
  rig.Render(8192);
  r.OnParameterChange(kActionMeasureLatency);
  int blocks = 0;
  while (r.MeasuringLatency() && blocks < 200) {
    rig.Render(8192);
    ++blocks;
  }
  ASSERT_FALSE(r.MeasuringLatency());
  EXPECT_EQ(r.Latency(), 1234);
  EXPECT_EQ(rig.OutputPeak(), 0.0);
  rig.Render(10 * 8192);
  EXPECT_EQ(rig.OutputPeak(), 0.0);
}

// A receiver that leaves, moves or goes while the record still holds the silence or the
// impulse its last block asked for sets it back to normal, measuring or not: the sender
// plays its input again.
TEST(LatencyMeasurementInterrupted, LeavingSetsTheRecordBackToNormal) {
  enum How { kCancelThenRemove, kCancelThenMove, kMoveInTheImpulseBlock, kRemoveInTheImpulseBlock };
  for (How how : {kCancelThenRemove, kCancelThenMove, kMoveInTheImpulseBlock,
                  kRemoveInTheImpulseBlock}) {
    SCOPED_TRACE(how);
    MevoxPtr s = MakeInstance(512);
    MevoxPtr r = MakeInstance(512);
    ASSERT_EQ(r->Mode(), kReceiver);
    std::vector<std::vector<float>> buffers;
    const auto senderBlock = [&] {
      buffers.assign(2, std::vector<float>(512, 0.25f));
      RenderInPlace(*s, buffers);
      return std::make_pair(buffers[0][0], buffers[0][100]);
    };
    const auto receiverBlock = [&] {
      buffers.assign(2, std::vector<float>(512, 0.0f));
      RenderInPlace(*r, buffers);
    };
    for (int i = 0; i < 4; ++i) {
      senderBlock();
      receiverBlock();
    }
    r->OnParameterChange(kActionMeasureLatency);
    senderBlock();
    receiverBlock();
    ASSERT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkImpulse);
    if (how == kCancelThenRemove || how == kCancelThenMove) {
      senderBlock();
      receiverBlock();
      ASSERT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
      r->OnParameterChange(kActionMeasureLatency);
      ASSERT_FALSE(r->MeasuringLatency());
    }
    if (how == kCancelThenMove || how == kMoveInTheImpulseBlock) Automate(*r, kLinkChannel, 2);
    else r.reset();
    EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkNormal);
    senderBlock();
    EXPECT_EQ(senderBlock(), std::make_pair(0.25f, 0.25f));
  }
}

// In manual match the post-FX difference is the level ratio over the gain difference, also
// while a measurement feeds the meters silence: the silence floors over 2.0.
TEST(LatencyMeasurement, ManualMatchDividesThePostDifferenceByTheGainDifference) {
  PairRig rig(512);
  rig.SetChain(6.0, 300);
  rig.SetSource(NoiseSource(0.1));
  Mevox& r = *rig.mReceiver;
  Automate(r, kLevelMatch, kMatchManual);
  Automate(r, kGainDiffStore, kSixDb);
  rig.Render(4096);
  r.OnParameterChange(kActionMeasureLatency);
  rig.Render(1024);
  ASSERT_TRUE(r.MeasuringLatency());
  EXPECT_NEAR(r.PostDiff(), 0.5, 1e-12);
}

}  // namespace
