#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/pair_rig.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "support/mevox_internals.h"

namespace {

constexpr double kSixDb = 6.020599913279624;  // 20 log10(2)

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mRig.mReceiver->Mode(), kReceiver);
    mRig.SetSource([](int64_t, int c) { return c == 0 ? 0.5f : 0.25f; });
  }
  void TearDown() override {
    LinkChannelRecord& r = LinkRecordFor(1);
    r.mLinkState.store(kLinkNormal);
    r.mDrive.store(1.0);
    r.mPreGain.store(1.0);
    r.mInverseGain.store(1.0);
    r.mFramesReady.store(0);
  }
  Mevox& R() { return *mRig.mReceiver; }
  float Out(int channel) { return mRig.LastOutput()[static_cast<size_t>(channel)].back(); }
  PairRig mRig{256};
};

TEST_F(ReceiverTest, OutputsByMatchModeAbAndDelta) {
  // The chain doubles the signal: post = 2 x pre.
  mRig.SetChain(kSixDb, 0);
  struct Case {
    const char* what;
    int match, ab, delta, inverse;
    double gainDiffDb, preGainDb, driveDb;
    double out0;  // expected output of channel 0 (input 0.5 -> pre 0.5 / preGain)
  } cases[] = {
      {"manual post halved", kMatchManual, 1, 0, 0, kSixDb, 0, 0, 0.5},
      {"manual delta", kMatchManual, 1, 1, 0, kSixDb, 0, 0, 0.0},
      {"manual pre side", kMatchManual, 0, 0, 0, kSixDb, 0, 0, 0.5},
      {"manual inverse passes post", kMatchManual, 1, 0, 1, kSixDb, 0, 0, 0.5},
      // Gain stage: the sender feeds input / preGain x drive; post = 2 x that; the
      // receiver outputs post / drive x preGain = 2 x input.
      {"gain stage post", kMatchGainStage, 1, 0, 0, 0, kSixDb, kSixDb, 1.0},
      {"gain stage pre", kMatchGainStage, 0, 0, 0, 0, kSixDb, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Automate(R(), kLevelMatch, c.match);
    Automate(R(), kABFX, c.ab);
    Automate(R(), kDeltaMonitor, c.delta);
    Automate(R(), kInverseMatch, c.inverse);
    Automate(R(), kGainDiffStore, c.gainDiffDb);
    Automate(R(), kPreGainDiffStore, c.preGainDb);
    Automate(R(), kDriveFX, c.driveDb);
    // Two blocks: the first hands the gains to the sender, the second uses them.
    mRig.Render(512);
    EXPECT_NEAR(Out(0), c.out0, 1e-6);
    EXPECT_NEAR(Out(1), c.out0 / 2, 1e-6);
    if (c.match == kMatchGainStage) {
      EXPECT_EQ(R().GainDiff(), 1.0);
    }
  }
}

TEST_F(ReceiverTest, InverseMatchHandsTheGainDifferenceToTheSender) {
  Automate(R(), kLevelMatch, kMatchManual);
  Automate(R(), kGainDiffStore, kSixDb);
  Automate(R(), kInverseMatch, 1);
  mRig.Render(256);
  EXPECT_NEAR(LinkRecordFor(1).mInverseGain.load(), 2.0, 1e-9);
  Automate(R(), kABFX, 0);
  mRig.Render(256);
  EXPECT_EQ(LinkRecordFor(1).mInverseGain.load(), 1.0);
}

// With InverseMatch the sender divides the chain's input by the gain difference only while
// the post-FX side plays. On a toggle of A/B or of InverseMatch the samples already divided
// (or not) in the link, the chain and the delay still come through: every side takes the
// division those samples actually had into account, so the output stays at matched level
// on every frame, also the latency's worth that comes from the block before the toggle.
TEST(ReceiverInverseMatch, EveryToggleStaysAtMatchedLevel) {
  struct Case {
    const char* what;
    int ab, inverse, delta;  // before
    int toAb, toInverse;     // after the toggle
  } cases[] = {
      {"A/B to pre", 1, 1, 0, 0, 1},
      {"A/B back to post", 0, 1, 0, 1, 1},
      {"InverseMatch off", 1, 1, 0, 1, 0},
      {"InverseMatch on", 1, 0, 0, 1, 1},
      {"InverseMatch off in delta", 1, 1, 1, 1, 0},
      {"InverseMatch on in delta", 1, 0, 1, 1, 1},
  };
  const double chainDb = 4.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PairRig rig(512);
    rig.SetChain(chainDb, 37);
    rig.SetSource([](int64_t, int ch) { return ch == 0 ? 0.5f : 0.25f; });
    Mevox& r = *rig.mReceiver;
    Automate(r, kLatency, 37);
    Automate(r, kLevelMatch, kMatchManual);
    Automate(r, kGainDiffStore, chainDb);
    Automate(r, kABFX, c.ab);
    Automate(r, kInverseMatch, c.inverse);
    Automate(r, kDeltaMonitor, c.delta);
    rig.Render(4 * 512);
    Automate(r, kABFX, c.toAb);
    Automate(r, kInverseMatch, c.toInverse);
    int offLevel = 0;  // frames of the next three blocks not at matched level
    for (int block = 0; block < 3; ++block) {
      rig.Render(512);
      for (size_t i = 0; i < 512; ++i) {
        const double want0 = c.delta ? 0.0 : 0.5, want1 = c.delta ? 0.0 : 0.25;
        if (std::fabs(rig.LastOutput()[0][i] - want0) > 1e-6 ||
            std::fabs(rig.LastOutput()[1][i] - want1) > 1e-6)
          ++offLevel;
      }
    }
    EXPECT_EQ(offLevel, 0);
  }
}

TEST_F(ReceiverTest, ActiveOffBypassesBothEnds) {
  Automate(R(), kActive, 0);
  Automate(R(), kDriveFX, 12.0);
  mRig.Render(512);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkBypass);
  EXPECT_EQ(Out(0), 0.5f);
  EXPECT_EQ(Out(1), 0.25f);
  EXPECT_EQ(R().PreLoudness(), 0.0);
}

// The link light: on in a block that found the sender's block waiting, off in one that found
// none (the sender not run since, or none on the channel).
TEST_F(ReceiverTest, LinkLightShowsWhetherABlockArrived) {
  const IControl* light = R().GetGUI()->GetControl(Internals(R()).mReceiverLed);
  ASSERT_NE(light, nullptr);
  std::vector<std::vector<float>> io(2, std::vector<float>(256, 0.5f));
  mRig.Render(256);
  EXPECT_EQ(light->mNormValue.Load(), 1.0);
  RenderInPlace(R(), io);  // the sender has not run since
  EXPECT_EQ(light->mNormValue.Load(), 0.0);
  mRig.Render(256);
  EXPECT_EQ(light->mNormValue.Load(), 1.0);
  Automate(R(), kLinkChannel, 0);
  RenderInPlace(R(), io);
  EXPECT_EQ(light->mNormValue.Load(), 0.0);
}

TEST_F(ReceiverTest, UnlinkedReceiverPassesItsInputAndMetersNothing) {
  MevoxPtr lone = MakeInstance(0);  // sender on channel 2, never rendered
  MevoxPtr receiver = MakeInstance(64, 2, 48000.0);
  ASSERT_EQ(receiver->LinkChannel(), 2);
  std::vector<std::vector<float>> io{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.1f)};
  Internals(*receiver).mFadeCounter = 1000;
  RenderInPlace(*receiver, io);
  EXPECT_EQ(io[0][63], 0.5f);
  EXPECT_EQ(io[1][63], 0.1f);
  // The fade runs on in rendered time, so it does not start over when a block arrives.
  EXPECT_EQ(Internals(*receiver).mFadeCounter, 1000 - 64);
  EXPECT_EQ(Internals(*receiver).mPostMeter.mCount, 0);
}

TEST_F(ReceiverTest, AutomaticMatchWaitsForAFullWindow) {
  mRig.SetSource(NoiseSource(0.3));
  mRig.SetChain(kSixDb, 0);
  const int window = Internals(R()).mPostMeter.mWindowLength;
  ASSERT_EQ(window, 3 * 48000);  // EBU R128 short-term
  mRig.Render(window - 256);
  EXPECT_EQ(R().GainDiff(), 1.0);
  mRig.Render(48000);
  EXPECT_NEAR(LinearToDb(R().GainDiff()), kSixDb, 0.05);
  // Output matched to the input level.
  mRig.ResetStats();
  mRig.Render(48000);
  EXPECT_NEAR(mRig.OutputRmsDb(), mRig.InputRmsDb(), 0.1);
}

// Cleared meters: the gain difference holds until the window is full again, then follows.
TEST_F(ReceiverTest, ClearedMetersHoldTheGainDifference) {
  mRig.SetSource(NoiseSource(0.3));
  mRig.SetChain(kSixDb, 0);
  mRig.Render(4 * 48000);
  const double matched = R().GainDiff();
  ASSERT_NEAR(LinearToDb(matched), kSixDb, 0.05);
  Automate(R(), kResetSenderRMSDB, 1);
  Automate(R(), kResetSenderRMSDB, 0);
  mRig.ResetStats();
  mRig.Render(3 * 48000 - 512);
  EXPECT_EQ(R().GainDiff(), matched);
  EXPECT_NEAR(mRig.OutputRmsDb(), mRig.InputRmsDb(), 0.1);
  mRig.Render(48000);
  EXPECT_NEAR(LinearToDb(R().GainDiff()), kSixDb, 0.05);
}

// A drive step reaches the automatic match with the frames it drove: the gain difference
// takes it whole on the frame it arrives (a block and the latency after the change), so the
// output never plays the step.
TEST(ReceiverDrive, AStepArrivesWithItsFrames) {
  PairRig rig(512);
  rig.SetChain(0.0, 300);
  rig.SetSource(NoiseSource(0.3));
  Mevox& r = *rig.mReceiver;
  Automate(r, kLatency, 300);
  rig.Render(5 * 48000);
  const double before = LinearToDb(r.GainDiff());
  ASSERT_NEAR(before, 0.0, 0.05);
  Automate(r, kDriveFX, 12.0);
  // The sender applies it from its next block, so this one still plays the old drive.
  rig.Render(512);
  EXPECT_NEAR(LinearToDb(r.GainDiff()), before, 0.01);
  rig.ResetStats();
  rig.Render(2 * 512);
  EXPECT_NEAR(LinearToDb(r.GainDiff()), before + 12.0, 0.01);
  EXPECT_LE(rig.OutputPeak(), rig.InputPeak() * DbToLinear(0.1));
}

// The drive in automatic match through a 300-sample latency, InverseMatch off and on: raised
// by 12 dB, the chain's input does not step with InverseMatch (the division rises with it) and
// the output never plays the step; lowered from +12 to 0 dB, no 100 ms of the output dips
// under the match.
TEST(ReceiverDrive, RaisedOrLoweredStaysMatched) {
  for (int inverse : {0, 1}) {
    for (bool raise : {true, false}) {
      SCOPED_TRACE(std::to_string(inverse) + (raise ? " raised" : " lowered"));
      PairRig rig(512);
      rig.SetChain(0.0, 300);
      rig.SetSource(NoiseSource(0.3));
      Mevox& r = *rig.mReceiver;
      Automate(r, kLatency, 300);
      Automate(r, kInverseMatch, inverse);
      if (!raise) Automate(r, kDriveFX, 12.0);
      rig.Render(5 * 48000);
      rig.ResetStats();
      rig.Render(48000);
      const double chainBefore = rig.ChainInputPeak();
      Automate(r, kDriveFX, raise ? 12.0 : 0.0);
      double lowestDb = 0.0;
      for (int window = 0; window < 20; ++window) {
        rig.ResetStats();
        rig.Render(4800);
        EXPECT_LE(rig.OutputPeak(), rig.InputPeak() * DbToLinear(1.0));
        lowestDb = std::min(lowestDb, rig.OutputRmsDb() - rig.InputRmsDb());
        if (inverse && raise) {
          EXPECT_LE(rig.ChainInputPeak(), chainBefore * DbToLinear(1.0));
        }
      }
      EXPECT_GT(lowestDb, -1.0);
    }
  }
}

TEST_F(ReceiverTest, ZeroManualGainDifferenceKeepsTheOutputFinite) {
  Automate(R(), kLevelMatch, kMatchManual);
  Automate(R(), kGainDiffStore, -144.0);
  ASSERT_EQ(R().GainDiff(), 0.0);
  mRig.Render(512);
  EXPECT_TRUE(std::isfinite(Out(0)));
  EXPECT_TRUE(std::isfinite(R().PostDiff()));
}

TEST_F(ReceiverTest, ReferenceLevelIsOffsetInTheEbuModes) {
  // mPreDiff is the pre level over DbToLinear(RefLevel + 0.7) in the EBU modes.
  ASSERT_EQ(R().MeasureMode(), kEbuR128SL);
  Automate(R(), kRefLevel, -18.0);
  mRig.SetSource(NoiseSource(0.2));
  mRig.Render(4096);
  EXPECT_NEAR(R().PreDiff(), R().PreLoudness() / DbToLinear(-17.3), 1e-12);
  Automate(R(), kRMS_Mode, kRmsSummed);
  mRig.Render(4096);
  EXPECT_NEAR(R().PreDiff(), R().PreLoudness() / DbToLinear(-18.0), 1e-12);
}

// Gain stage sets the gain difference to 1.0 whatever was stored: with InverseMatch on, the
// sender then divides by nothing and a unity chain plays at the input's level.
TEST_F(ReceiverTest, GainStageSetsTheGainDifferenceToOne) {
  Automate(R(), kLevelMatch, kMatchManual);
  Automate(R(), kGainDiffStore, kSixDb);
  Automate(R(), kInverseMatch, 1);
  mRig.Render(512);
  ASSERT_NEAR(R().GainDiff(), 2.0, 1e-9);
  Automate(R(), kLevelMatch, kMatchGainStage);
  mRig.Render(1024);
  EXPECT_EQ(R().GainDiff(), 1.0);
  EXPECT_EQ(LinkRecordFor(1).mInverseGain.load(), 1.0);
  EXPECT_EQ(Out(0), 0.5f);
  EXPECT_EQ(Out(1), 0.25f);
}

// The post-FX difference: post over pre level in gain stage, the post level unfloored;
// 1.0 in automatic matching; post over pre over the gain difference in manual matching,
// both levels floored.
TEST_F(ReceiverTest, PostFxDifferenceByMatchMode) {
  Automate(R(), kRMS_Mode, kRmsSummed);
  Automate(R(), kRMS_Window, 10);
  struct Case {
    int match;
    double chainDb;
    double postDiff;
  } cases[] = {
      {kMatchGainStage, kSixDb, 2.0},
      {kMatchGainStage, -HUGE_VAL, 0.0},  // a silent chain: not floored
      {kMatchAuto, kSixDb, 1.0},
      {kMatchAuto, -HUGE_VAL, 1.0},
      {kMatchManual, kSixDb, 1.0},
      {kMatchManual, -HUGE_VAL, -1.0},  // kSilenceLevel / pre level / 2, worked out below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match * 10 + (c.chainDb > 0));
    Automate(R(), kLevelMatch, c.match);
    Automate(R(), kGainDiffStore, kSixDb);  // the gain difference manual matching keeps
    mRig.SetChain(c.chainDb, 0);
    mRig.Render(16384);
    const double expected = c.postDiff >= 0.0 ? c.postDiff : kSilenceLevel / R().PreLoudness() / 2.0;
    EXPECT_NEAR(R().PostDiff(), expected, 1e-6 * expected + 1e-12);
  }
}

// The pre-FX maximum is a running maximum of the pre level since the last clear, and its
// difference is taken from it.
TEST_F(ReceiverTest, PreFxMaximumHoldsTheLoudestLevel) {
  Automate(R(), kRMS_Mode, kRmsSummed);
  Automate(R(), kRMS_Window, 10);
  Automate(R(), kRefLevel, -20.0);
  mRig.SetSource([](int64_t frame, int) { return frame < 4096 ? 0.5f : 0.05f; });
  mRig.Render(4096);
  const double loud = R().PreLoudness();
  EXPECT_NEAR(loud, 0.5 * std::sqrt(2.0), 1e-3);
  mRig.Render(4096);
  EXPECT_NEAR(R().PreLoudness(), 0.05 * std::sqrt(2.0), 1e-3);
  EXPECT_GE(R().PreMaxLoudness(), loud);
  EXPECT_NEAR(R().PreMaxLoudness(), loud, 1e-3);
  EXPECT_DOUBLE_EQ(R().PreMaxDiff(), R().PreMaxLoudness() / DbToLinear(-20.0));
  EXPECT_DOUBLE_EQ(R().PreDiff(), R().PreLoudness() / DbToLinear(-20.0));
  Automate(R(), kResetSenderRMSDB, 1);
  mRig.Render(4096);
  EXPECT_NEAR(R().PreMaxLoudness(), 0.05 * std::sqrt(2.0), 1e-3);
}

// A hold-off of H frames (a stream reset arms it with the latency) feeds both meters
// silence for H - 1 frames; the H-th frame is metered.
TEST(ReceiverHoldOff, MetersTakeSilenceForAllButTheLastFrame) {
  PairRig rig(64);
  Mevox& r = *rig.mReceiver;
  Automate(r, kRMS_Mode, kRmsSummed);
  Automate(r, kLatency, 1000);
  rig.SetSource([](int64_t, int) { return 0.5f; });
  r.WrapperSetUp(64, 2, 2, 48000.0);  // unchanged format: only re-arms the hold-off
  ASSERT_EQ(Internals(r).mHoldOffCounter, 1000);
  rig.Render(999);
  EXPECT_EQ(r.PostLoudness(), 0.0);
  EXPECT_EQ(Internals(r).mPostMeter.mCount, 999);
  rig.Render(1);
  EXPECT_GT(r.PostLoudness(), 0.0);
}

// The pre gain has one floored value: the sender divides by it and the receiver multiplies
// by the same, so the output does not jump to silence between -143.9 and -144 dB.
TEST(ReceiverGainStage, PreGainAtTheFloorKeepsTheOutputContinuous) {
  for (double preDb : {-143.9, -144.0}) {
    for (int ab : {0, 1}) {
      SCOPED_TRACE(preDb + ab);
      PairRig rig(512);
      rig.SetSource(NoiseSource(0.1));
      Mevox& r = *rig.mReceiver;
      Automate(r, kLevelMatch, kMatchGainStage);
      Automate(r, kABFX, ab);
      Automate(r, kPreGainDiffStore, preDb);
      rig.Render(1024);
      rig.ResetStats();
      rig.Render(2048);
      EXPECT_NEAR(rig.OutputRmsDb(), rig.InputRmsDb(), 0.01);
    }
  }
}

// Delta compares the pre-FX signal with the post-FX signal at the level this one is matched
// to: a chain that only changes the level (and delays) nulls in every match mode, with
// InverseMatch off and on. In gain stage the drive is the chain's only gain, and the pre
// gain is taken back out of both sides.
TEST(ReceiverDelta, LevelOnlyChainNullsInEveryMatchMode) {
  for (int match : {kMatchManual, kMatchAuto, kMatchGainStage}) {
    for (int inverse : {0, 1}) {
      SCOPED_TRACE(match * 2 + inverse);
      const bool gainStage = match == kMatchGainStage;
      PairRig rig(512);
      rig.SetChain(gainStage ? 0.0 : 6.0, 300);
      rig.SetSource(NoiseSource(0.1));
      Mevox& r = *rig.mReceiver;
      Automate(r, kLatency, 300);
      Automate(r, kLevelMatch, match);
      Automate(r, kInverseMatch, inverse);
      Automate(r, kDeltaMonitor, 1);
      if (match == kMatchManual) Automate(r, kGainDiffStore, 6.0);
      if (gainStage) {
        Automate(r, kDriveFX, 6.0);
        Automate(r, kPreGainDiffStore, 3.0);
      }
      rig.Render(4 * 48000);  // past the first full window of automatic matching
      rig.ResetStats();
      rig.Render(48000);
      EXPECT_LT(rig.OutputRmsDb(), rig.InputRmsDb() - 120.0);
    }
  }
}

// A chain that overflows for a moment, or one input sample that is not finite (NaN, +inf,
// -inf), leaves the match as it was: neither the meters nor the gain take them, the sender
// never feeds the chain boosted (InverseMatch) nor the bad sample itself (0.0 goes in its
// place, not the wrapper's largest float), and the output carries no non-finite sample and
// plays 0.0 for the bad one.
TEST(ReceiverNonFinite, BadSamplesLeaveTheMatchAsItWas) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float bads[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), kInf, -kInf};
  for (int reproducer = 0; reproducer < 4; ++reproducer) {
    for (int inverse : {0, 1}) {
      SCOPED_TRACE(reproducer * 2 + inverse);
      // Each case starts from the record a fresh process has.
      LinkRecordFor(1).mInverseGain.store(1.0);
      LinkRecordFor(1).mPreGain.store(1.0);
      PairRig rig(512);
      rig.SetChain(6.0, 0);
      auto noise = NoiseSource(0.1);
      // The others: one sample that is not finite at 0.5 s, as from a damaged file.
      constexpr int64_t kBadFrame = 24000;
      const float bad = bads[reproducer];
      rig.SetSource([noise, reproducer, bad](int64_t frame, int channel) {
        const float x = noise(frame, channel);
        return reproducer > 0 && frame == kBadFrame && channel == 0 ? bad : x;
      });
      Mevox& r = *rig.mReceiver;
      Automate(r, kInverseMatch, inverse);
      if (reproducer == 0) {
        // The first: six +144 dB inserts for 10 blocks, then bypassed.
        rig.Render(4 * 48000);
        rig.ResetStats();
        rig.SetChainGain(6 * 144.0);
        rig.Render(10 * 512);
        rig.SetChainGain(6.0);
        rig.Render(3 * 48000);
      } else {
        const int64_t blockStart = kBadFrame / 512 * 512;
        rig.Render(blockStart + 512);
        EXPECT_EQ(rig.LastOutput()[0][kBadFrame - blockStart], 0.0f);
        rig.Render(4 * 48000 - blockStart - 512);
      }
      EXPECT_EQ(rig.NonFiniteOutputs(), 0);
      EXPECT_LE(rig.ChainInputPeak(), rig.InputPeak());
      EXPECT_NEAR(LinearToDb(r.GainDiff()), 6.0, 0.01);
      // Matched again within one window after the bad samples.
      rig.ResetStats();
      rig.Render(48000);
      EXPECT_NEAR(rig.OutputRmsDb(), rig.InputRmsDb(), 0.1);
    }
  }
}

// Frames past the link buffers have no pre-FX sample: neither meter takes them, so the gain
// difference does not depend on the block size. The wrapper hands over no such block: these
// go to the plug-in's hook whole.
TEST(ReceiverLongBlock, GainDifferenceDoesNotDependOnTheBlockSize) {
  double db512 = 0.0;
  for (int block : {512, 8192, 9000, 10000}) {
    SCOPED_TRACE(block);
    PairRig rig(block, 48000.0, 2, block > kWrapperMaxFramesPerCall);
    rig.SetChain(6.0, 300);
    rig.SetSource(NoiseSource(0.1));
    Automate(*rig.mReceiver, kLatency, 300);
    rig.Render(5 * 48000);
    const double db = LinearToDb(rig.mReceiver->GainDiff());
    if (block == 512) db512 = db;
    EXPECT_NEAR(db, db512, 0.01);
    EXPECT_NEAR(db, 6.0, 0.01);
  }
}

// Those frames play silence in A/B pre and in delta (there is nothing to compare), A/B post
// plays on; with a latency the silent stretch comes out that much later, into the next block.
TEST(ReceiverLongBlock, FramesWithoutPreFxPlaySilenceInPreAndDelta) {
  struct Case {
    int ab, delta, latency;
    int firstSilent, lastSilent;  // frames of a 10000-frame block, the next block's in +10000
  } cases[] = {
      {0, 0, 0, 8192, 9999},
      {1, 1, 0, 8192, 9999},
      {0, 0, 300, 8492, 10299},
      {1, 1, 300, 8492, 10299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ab + c.latency);
    PairRig rig(10000, 48000.0, 2, true);
    rig.SetSource([](int64_t, int) { return 0.5f; });
    rig.SetChain(0.0, c.latency);
    Mevox& r = *rig.mReceiver;
    Automate(r, kLevelMatch, kMatchManual);
    Automate(r, kGainDiffStore, kSixDb);  // delta: pre minus post halved
    Automate(r, kLatency, c.latency);
    Automate(r, kABFX, c.ab);
    Automate(r, kDeltaMonitor, c.delta);
    rig.Render(20000);
    std::vector<float> out = rig.LastOutput()[0];
    rig.Render(10000);
    out.insert(out.end(), rig.LastOutput()[0].begin(), rig.LastOutput()[0].end());
    const float played = c.delta ? 0.25f : 0.5f;
    EXPECT_EQ(out[static_cast<size_t>(c.firstSilent - 1)], played);
    EXPECT_EQ(out[static_cast<size_t>(c.firstSilent)], 0.0f);
    EXPECT_EQ(out[static_cast<size_t>(c.lastSilent)], 0.0f);
    EXPECT_EQ(out[static_cast<size_t>(c.lastSilent + 1)], played);
  }
  // A/B post plays on through them.
  PairRig rig(10000, 48000.0, 2, true);
  rig.SetSource([](int64_t, int) { return 0.5f; });
  rig.Render(20000);
  EXPECT_EQ(rig.LastOutput()[0][9999], 0.5f);
}

}  // namespace

namespace {

// A mono receiver behind a stereo sender: both post samples are its one input, and the one
// output buffer keeps channel 1's result, which comes from the second link buffer.
TEST(ReceiverMono, KeepsChannelOnesResultFromTheSecondLinkBuffer) {
  MevoxPtr sender = MakeInstance(64, 2, 48000.0);
  MevoxPtr receiver = MakeInstance(64, 1, 48000.0);
  ASSERT_EQ(receiver->Mode(), kReceiver);
  ASSERT_EQ(receiver->LinkChannel(), sender->LinkChannel());
  Automate(*receiver, kLevelMatch, kMatchManual);
  struct Case {
    int ab, delta;
    float out;
  } cases[] = {
      {0, 0, 0.25f},           // pre side: link buffer 1
      {1, 0, 0.75f},           // post side: the mono input
      {1, 1, 0.25f - 0.75f},   // delta: link buffer 1 minus the mono input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ab * 2 + c.delta);
    Automate(*receiver, kABFX, c.ab);
    Automate(*receiver, kDeltaMonitor, c.delta);
    for (int block = 0; block < 2; ++block) {
      std::vector<std::vector<float>> in{std::vector<float>(64, 0.5f),
                                         std::vector<float>(64, 0.25f)};
      RenderInPlace(*sender, in);
      std::vector<std::vector<float>> io{std::vector<float>(64, 0.75f)};
      RenderInPlace(*receiver, io);
      EXPECT_EQ(io[0][63], c.out);
    }
  }
  LinkRecordFor(1).mFramesReady.store(0);
}

}  // namespace

namespace {

// A mono receiver whose input and output are one buffer (the block path allows it): every
// path reads the frame before it writes it, so nothing is divided, staged or faded twice.
TEST(ReceiverMono, SharedInputAndOutputBufferIsReadBeforeItIsWritten) {
  MevoxPtr sender = MakeInstance(64, 1, 48000.0);
  MevoxPtr receiver = MakeInstance(64, 1, 48000.0);
  ASSERT_EQ(receiver->Mode(), kReceiver);
  ASSERT_EQ(receiver->LinkChannel(), sender->LinkChannel());
  Mevox& r = *receiver;
  struct Case {
    const char* what;
    int match, delta;
    double driveDb;
    bool fade;
    double out;  // of the last frame: the sender's input is 0.5, the receiver's 1.0
  } cases[] = {
      {"gain stage: post over the drive", kMatchGainStage, 0, kSixDb, false, 0.5},
      {"delta: pre minus post halved", kMatchManual, 1, 0.0, false, 0.0},
      {"fading in: post halved, faded", kMatchManual, 0, 0.0, true, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Automate(r, kLevelMatch, c.match);
    Automate(r, kGainDiffStore, kSixDb);
    Automate(r, kDeltaMonitor, c.delta);
    Automate(r, kDriveFX, c.driveDb);
    std::vector<double> io(64);
    for (int block = 0; block < 2; ++block) {  // the first hands the gains to the sender
      std::vector<std::vector<float>> in{std::vector<float>(64, 0.5f)};
      RenderInPlace(*sender, in);
      if (block == 1 && c.fade) Internals(r).mFadeCounter = Internals(r).mFadeLength;
      std::fill(io.begin(), io.end(), 1.0);
      double* buffers[1] = {io.data()};
      r.OnAudioBlock(buffers, buffers, 64);
    }
    const double fade = c.fade ? 64.0 / Internals(r).mFadeLength : 1.0;
    EXPECT_NEAR(io[63], c.out * fade, 1e-12);
    Internals(r).mFadeCounter = 0;
  }
  LinkRecordFor(sender->LinkChannel()).mFramesReady.store(0);
}

}  // namespace
