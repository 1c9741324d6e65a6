#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "support/mevox_internals.h"
#include "support/test_host.h"

namespace {

// A sender alone on its channel, its record prepared as a receiver would leave it.
class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSender = MakeInstance(512, 2, 48000.0);
    ASSERT_EQ(mSender->Mode(), kSender);
    ASSERT_EQ(mSender->LinkChannel(), 1);
    Record().mFramesReady.store(0);
  }
  void TearDown() override {
    LinkChannelRecord& r = Record();
    r.mLinkState.store(kLinkNormal);
    r.mDrive.store(1.0);
    r.mPreGain.store(1.0);
    r.mInverseGain.store(1.0);
    r.mFramesReady.store(0);
  }
  LinkChannelRecord& Record() { return LinkRecordFor(1); }
  std::vector<std::vector<float>> Block(int frames, float l, float r) {
    return {std::vector<float>(static_cast<size_t>(frames), l),
            std::vector<float>(static_cast<size_t>(frames), r)};
  }
  MevoxPtr mSender;
};

TEST_F(SenderTest, OutputByLinkState) {
  // Beside the block, the record carries what the sender applied to it: drive and divisions
  // in the normal state, none in the others.
  struct Case {
    int state;
    double drive, pre, inverse;
    float out0, outN, link;  // output frame 0, output frame 5, link buffer sample
    double appliedDrive, appliedPre, appliedInverse;
  } cases[] = {
      {kLinkNormal, 1.0, 2.0, 1.0, 0.25f, 0.25f, 0.25f, 1.0, 2.0, 1.0},  // half the input both ways
      {kLinkNormal, 2.0, 2.0, 0.5, 1.0f, 1.0f, 0.5f, 2.0, 2.0, 0.5},     // divided twice, then driven
      {kLinkSilence, 2.0, 2.0, 1.0, 0.0f, 0.0f, 0.5f, 1.0, 1.0, 1.0},
      {kLinkImpulse, 2.0, 2.0, 1.0, 1.0f, 0.0f, 0.5f, 1.0, 1.0, 1.0},    // input reaches the link undivided
      {kLinkBypass, 2.0, 2.0, 1.0, 0.5f, 0.5f, 0.5f, 1.0, 1.0, 1.0},     // not divided, not driven
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Record().mLinkState.store(c.state);
    Record().mDrive.store(c.drive);
    Record().mPreGain.store(c.pre);
    Record().mInverseGain.store(c.inverse);
    Record().mFramesReady.store(0);
    auto io = Block(64, 0.5f, 0.5f);
    RenderInPlace(*mSender, io);
    EXPECT_EQ(io[0][0], c.out0);
    EXPECT_EQ(io[1][0], c.out0);
    EXPECT_EQ(io[0][5], c.outN);
    EXPECT_EQ(Record().mBuffers[0][5], c.link);
    EXPECT_EQ(Record().mFramesReady.load(), 64);
    EXPECT_EQ(Record().mAppliedDrive.load(), c.appliedDrive);
    EXPECT_EQ(Record().mAppliedPreGain.load(), c.appliedPre);
    EXPECT_EQ(Record().mAppliedInverse.load(), c.appliedInverse);
  }
}

TEST_F(SenderTest, UntakenBlockMeansUnityGainsAndIndicatorOff) {
  Record().mPreGain.store(2.0);
  Record().mDrive.store(4.0);
  Record().mFramesReady.store(100);  // the receiver has not taken the last block
  auto io = Block(32, 0.5f, -0.5f);
  RenderInPlace(*mSender, io);
  EXPECT_EQ(io[0][3], 0.5f);
  EXPECT_EQ(io[1][3], -0.5f);
  EXPECT_EQ(Record().mBuffers[1][3], -0.5);
  EXPECT_EQ(Record().mFramesReady.load(), 32);
  EXPECT_EQ(Record().mAppliedDrive.load(), 1.0);
  EXPECT_EQ(Record().mAppliedPreGain.load(), 1.0);
}

// The link light: on when the receiver took the last block, off while it waits, off on
// channel 0 whatever the record says.
TEST_F(SenderTest, LinkLightShowsWhetherTheLastBlockWasTaken) {
  const IControl* light = mSender->GetGUI()->GetControl(Internals(*mSender).mSenderLed);
  ASSERT_NE(light, nullptr);
  const struct {
    const char* what;
    int framesReady;  // -1: as the sender's last block left it
    double lit;
  } kCases[] = {
      {"taken", 0, 1.0},
      {"its own last block waits", -1, 0.0},
      {"taken again", 0, 1.0},
      {"another block waits", 100, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.framesReady >= 0) Record().mFramesReady.store(c.framesReady);
    auto io = Block(64, 0.5f, 0.5f);
    RenderInPlace(*mSender, io);
    EXPECT_EQ(light->mNormValue.Load(), c.lit);
  }
  Automate(*mSender, kLinkChannel, 0);
  LinkRecordFor(0).mFramesReady.store(0);
  auto io = Block(64, 0.5f, 0.5f);
  RenderInPlace(*mSender, io);
  EXPECT_EQ(light->mNormValue.Load(), 0.0);
}

// Past the wrapper, which hands over at most a link buffer's frames a call.
TEST_F(SenderTest, LongBlocksCopyAtMostTheBufferButOutputEverything) {
  SetUpPastTheWrapper(*mSender, 10000, 2, 48000.0);
  Record().mPreGain.store(2.0);
  auto io = Block(10000, 0.5f, 0.5f);
  io[0][8191] = 0.75f;
  io[0][8192] = 0.125f;
  RenderHookInPlace(*mSender, io);
  EXPECT_EQ(Record().mFramesReady.load(), 8192);
  EXPECT_EQ(Record().mBuffers[0][8191], 0.375);
  EXPECT_EQ(io[0][9999], 0.25f);
  EXPECT_EQ(io[0][8192], 0.0625f);
}

TEST_F(SenderTest, MonoSharedBufferIsDividedOnceAndFeedsBothLinkBuffers) {
  mSender.reset();  // first, so the mono instance takes its place as channel 1's sender
  mSender = MakeInstance(64, 1, 48000.0);
  ASSERT_EQ(mSender->LinkChannel(), 1);
  Record().mPreGain.store(2.0);
  std::vector<std::vector<float>> io{std::vector<float>(64, 0.5f)};
  RenderInPlace(*mSender, io);
  EXPECT_EQ(io[0][10], 0.25f);
  EXPECT_EQ(Record().mBuffers[0][10], 0.25);
  EXPECT_EQ(Record().mBuffers[1][10], 0.25);
}

TEST(SenderChannelZero, WritesNothingAndPassesItsInput) {
  MevoxPtr sender = MakeInstance(64, 2, 48000.0);
  Automate(*sender, kLinkChannel, 0);
  ASSERT_EQ(sender->LinkChannel(), 0);
  LinkChannelRecord& zero = LinkRecordFor(0);
  zero.mFramesReady.store(0);
  zero.mBuffers[0][0] = 0.0;
  std::vector<std::vector<float>> io{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.25f)};
  RenderInPlace(*sender, io);
  EXPECT_EQ(zero.mFramesReady.load(), 0);
  EXPECT_EQ(zero.mBuffers[0][0], 0.0);
  EXPECT_EQ(io[0][7], 0.5f);
  EXPECT_EQ(io[1][7], 0.25f);
}

// A stored pre-FX gain at the -144 dB floor is 0 linear; the sender's output stays finite.
TEST_F(SenderTest, ZeroPreGainKeepsTheOutputFinite) {
  Record().mPreGain.store(0.0);
  Record().mInverseGain.store(0.0);
  auto io = Block(64, 1e-3f, 0.0f);
  RenderInPlace(*mSender, io);
  for (int c = 0; c < 2; ++c)
    for (float s : io[static_cast<size_t>(c)]) EXPECT_TRUE(std::isfinite(s));
  EXPECT_TRUE(std::isfinite(Record().mBuffers[0][0]));
  EXPECT_EQ(Record().mBuffers[1][0], 0.0);  // silence stays silence, not NaN
}

}  // namespace
