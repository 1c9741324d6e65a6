#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

struct Assignment {
  int role;
  int channel;
};

Assignment Of(const Mevox& plug) { return {plug.Mode(), plug.LinkChannel()}; }

// Every test starts from a process with no live instance.
class LinkTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gLiveInstanceCount.load(), 0); }
  void TearDown() override { mPlugs.clear(); }

  Mevox& Add() {
    mPlugs.push_back(MakeInstance(0));
    return *mPlugs.back();
  }
  std::vector<MevoxPtr> mPlugs;
};

TEST_F(LinkTableTest, FreshProcessPairsUpChannelByChannel) {
  const Assignment expected[] = {{kSender, 1}, {kReceiver, 1}, {kSender, 2}, {kReceiver, 2}};
  for (const Assignment& e : expected) {
    const Assignment got = Of(Add());
    EXPECT_EQ(got.role, e.role);
    EXPECT_EQ(got.channel, e.channel);
  }
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 1);
  EXPECT_EQ(LinkRecordFor(1).mReceivers.load(), 1);
  EXPECT_EQ(LinkRecordFor(2).mSenders.load(), 1);
}

TEST_F(LinkTableTest, GapsAreFilledLowestFirst) {
  // Two pairs; channel 1's sender goes: the next instance becomes sender on 1 (S 1, R 3).
  for (int i = 0; i < 4; ++i) Add();
  mPlugs.erase(mPlugs.begin());
  Assignment a = Of(Add());
  EXPECT_EQ(a.role, kSender);
  EXPECT_EQ(a.channel, 1);

  // A lone receiver on channel 1 gets a sender (S 1, R 2).
  mPlugs.clear();
  Add();
  Add();
  mPlugs.erase(mPlugs.begin());
  a = Of(Add());
  EXPECT_EQ(a.role, kSender);
  EXPECT_EQ(a.channel, 1);
}

TEST_F(LinkTableTest, LoneSenderGetsAReceiver) {
  // Channels 1 to 4 paired and channel 5 holding a sender: receiver on 5 (S 6, R 5).
  for (int i = 0; i < 9; ++i) Add();
  const Assignment a = Of(Add());
  EXPECT_EQ(a.role, kReceiver);
  EXPECT_EQ(a.channel, 5);
}

// A role that every channel holds sends the new instance to the first channel lacking the
// other role, never onto a channel whose role is taken.
TEST_F(LinkTableTest, EveryChannelHoldingOneRoleGivesTheOtherRole) {
  struct Case {
    bool senders, receivers;  // which role every channel 1..256 already holds
    Assignment expected;
  } cases[] = {
      {true, false, {kReceiver, 1}},
      {false, true, {kSender, 1}},
      {true, true, {kSender, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.role * 2 + c.expected.channel);
    Add();  // keeps the table from being cleared
    for (int ch = 1; ch < kLinkTableSize; ++ch) {
      LinkRecordFor(ch).mSenders.store(c.senders ? 1 : 0);
      LinkRecordFor(ch).mReceivers.store(c.receivers ? 1 : 0);
    }
    const Assignment a = Of(Add());
    EXPECT_EQ(a.role, c.expected.role);
    EXPECT_EQ(a.channel, c.expected.channel);
    EXPECT_EQ(LinkRecordFor(1).mSenders.load(), c.senders ? 1 : c.expected.channel == 1);
    mPlugs.clear();
  }
}

// 256 pairs fill every channel as S1 R1 ... S256 R256; the 513th instance waits as a sender
// on channel 0 instead of joining a pair.
TEST_F(LinkTableTest, TheLastPairsAndOneMoreDisturbNoPair) {
  // The first 511 assignments go through the rule with the table's counts standing in for
  // the instances; the last receiver and the 513th are real instances.
  Mevox& probe = Add();  // S1
  ASSERT_EQ(probe.Mode(), kSender);
  ASSERT_EQ(probe.LinkChannel(), 1);
  for (int k = 1; k < 511; ++k) {
    Internals(probe).AutoAssignLink();
    const Assignment a = Of(probe);
    ASSERT_EQ(a.role, k % 2 == 0 ? kSender : kReceiver) << k;
    ASSERT_EQ(a.channel, k / 2 + 1) << k;
    LinkChannelRecord& record = LinkRecordFor(a.channel);
    (a.role == kSender ? record.mSenders : record.mReceivers).fetch_add(1);
  }
  Internals(probe).mMode = kSender;  // what it joined as
  Internals(probe).mLinkChannel = 1;

  const Assignment last = Of(Add());
  EXPECT_EQ(last.role, kReceiver);
  EXPECT_EQ(last.channel, 256);
  const Assignment extra = Of(Add());
  EXPECT_EQ(extra.role, kSender);
  EXPECT_EQ(extra.channel, 0);
  for (int c = 1; c < kLinkTableSize; ++c) {
    ASSERT_EQ(LinkRecordFor(c).mSenders.load(), 1) << c;
    ASSERT_EQ(LinkRecordFor(c).mReceivers.load(), 1) << c;
  }
  EXPECT_EQ(LinkRecordFor(0).mSenders.load(), 1);

  // The 513th runs without touching pair 1's record, and passes its input.
  LinkChannelRecord& first = LinkRecordFor(1);
  first.mFramesReady.store(0);
  mPlugs.back()->WrapperSetUp(64, 2, 2, 48000.0);
  std::vector<std::vector<float>> io{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.25f)};
  RenderInPlace(*mPlugs.back(), io);
  EXPECT_EQ(first.mFramesReady.load(), 0);
  EXPECT_EQ(io[0][63], 0.5f);
}

TEST_F(LinkTableTest, NegativeCountIsNoInstance) {
  Mevox& first = Add();  // sender on 1
  LinkRecordFor(1).mReceivers.store(-1);
  first.OnPeriodicIdle();
  EXPECT_TRUE(first.HasSender(1));
  EXPECT_FALSE(first.HasReceiver(1));
  const Assignment a = Of(Add());
  EXPECT_EQ(a.role, kReceiver);
  EXPECT_EQ(a.channel, 1);
}

TEST_F(LinkTableTest, LastInstanceGoneClearsCountsButNotRecordState) {
  Add();
  Add();
  // The receiver goes first: leaving, it sets a record it left at silence back to normal.
  mPlugs.pop_back();
  LinkRecordFor(1).mLinkState.store(kLinkSilence);
  LinkRecordFor(1).mSenders.store(5);  // stale count, cleared by the next first claim
  mPlugs.clear();
  EXPECT_EQ(gLiveInstanceCount.load(), 0);
  const Assignment a = Of(Add());
  EXPECT_EQ(a.role, kSender);
  EXPECT_EQ(a.channel, 1);
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 1);
  EXPECT_EQ(LinkRecordFor(1).mLinkState.load(), kLinkSilence);
  LinkRecordFor(1).mLinkState.store(kLinkNormal);
}

TEST_F(LinkTableTest, DestroyedReceiverLeavesRecordAsItWas) {
  Add();
  Add();
  LinkChannelRecord& record = LinkRecordFor(1);
  record.mDrive.store(2.0);
  record.mPreGain.store(0.5);
  record.mFramesReady.store(64);
  mPlugs.pop_back();
  EXPECT_EQ(record.mReceivers.load(), 0);
  EXPECT_EQ(record.mSenders.load(), 1);
  EXPECT_EQ(record.mDrive.load(), 2.0);
  EXPECT_EQ(record.mPreGain.load(), 0.5);
  EXPECT_EQ(record.mFramesReady.load(), 64);
  record.mDrive.store(1.0);
  record.mPreGain.store(1.0);
  record.mFramesReady.store(0);
}

TEST_F(LinkTableTest, ChannelsAbove256CountInRecordZero) {
  EXPECT_EQ(&LinkRecordFor(300), &LinkRecordFor(0));
  EXPECT_EQ(&LinkRecordFor(256), LinkChannelTableEntries() + 256);
  Mevox& plug = Add();
  Internals(plug).LeaveLinkChannel();
  Internals(plug).mLinkChannel = 300;
  Internals(plug).JoinLinkChannel();
  EXPECT_EQ(LinkRecordFor(0).mSenders.load(), 1);
  Internals(plug).LeaveLinkChannel();
  EXPECT_EQ(LinkRecordFor(0).mSenders.load(), 0);
  Internals(plug).mLinkChannel = 1;
  Internals(plug).JoinLinkChannel();
}

TEST_F(LinkTableTest, OccupancyFlagsFollowTheTableWithoutAChannelMenu) {
  Mevox& plug = Add();
  Add();
  Add();
  // As during construction, before the layout has made the menu.
  IMyPopupMenuChannel* menu = Internals(plug).mChannelPopup.exchange(nullptr);
  plug.OnPeriodicIdle();
  EXPECT_TRUE(plug.HasSender(1));
  EXPECT_TRUE(plug.HasReceiver(1));
  EXPECT_TRUE(plug.HasSender(2));
  EXPECT_FALSE(plug.HasReceiver(2));
  EXPECT_FALSE(plug.HasSender(0));
  Internals(plug).mChannelPopup.store(menu);
}

// The flags are recomputed only when the table changed since the last look: every join and
// leave, by construction, destruction or a move, still shows at the next refresh, and
// refreshes with nothing new keep them. Refreshes racing joins and leaves end on the table.
TEST_F(LinkTableTest, OccupancyFollowsJoinsAndLeavesBetweenIdleRefreshes) {
  Mevox& watcher = Add();  // sender on 1
  const auto expectFlags = [&](int channel, bool sender, bool receiver) {
    EXPECT_EQ(watcher.HasSender(channel), sender) << channel;
    EXPECT_EQ(watcher.HasReceiver(channel), receiver) << channel;
  };
  watcher.OnPeriodicIdle();
  expectFlags(1, true, false);
  Add();  // receiver on 1
  Mevox& mover = Add();  // sender on 2
  watcher.OnPeriodicIdle();
  expectFlags(1, true, true);
  expectFlags(2, true, false);
  Automate(mover, kLinkChannel, 9);
  watcher.OnPeriodicIdle();
  expectFlags(2, false, false);
  expectFlags(9, true, false);
  mPlugs.erase(mPlugs.begin() + 1);  // the receiver on 1 goes
  for (int i = 0; i < 3; ++i) {
    watcher.OnPeriodicIdle();
    expectFlags(1, true, false);
    expectFlags(9, true, false);
  }

  std::atomic<bool> stop{false};
  std::thread refresher([&] {
    while (!stop.load()) watcher.OnPeriodicIdle();
  });
  for (int round = 0; round < 20; ++round) {
    Add();
    if (round % 3 == 2) mPlugs.erase(mPlugs.begin() + 2);
  }
  stop.store(true);
  refresher.join();
  watcher.OnPeriodicIdle();
  for (int c = 0; c < kLinkTableSize; ++c)
    expectFlags(c, LinkRecordFor(c).mSenders.load() > 0, LinkRecordFor(c).mReceivers.load() > 0);
}

// The wrapper's parts fit the link buffers: a Sender's whole part reaches its Receiver.
TEST(LinkBuffers, HoldTheLongestBlockTheWrapperHandsOver) {
  EXPECT_EQ(kWrapperMaxFramesPerCall, kLinkBufferFrames);
  MevoxPtr plug = MakeInstance(kLinkBufferFrames + 1);
  EXPECT_EQ(plug->mBlockFrames, kLinkBufferFrames);
}

TEST(LinkBuffers, StartSilentAndCopyIgnoresNull) {
  LinkChannelRecord& record = LinkRecordFor(7);
  EXPECT_EQ(record.mCapacity, kLinkBufferFrames);
  EXPECT_EQ(record.mNumChannels, 2);
  EXPECT_EQ(record.mBuffers[1][kLinkBufferFrames - 1], 0.0);
  double destination[4] = {1, 2, 3, 4};
  CopyDoublesAt(nullptr, destination, 4, 0);
  EXPECT_EQ(destination[0], 1.0);
  const double source[2] = {9, 8};
  CopyDoublesAt(source, destination, 2, 1);
  EXPECT_EQ(destination[1], 9.0);
  EXPECT_EQ(destination[2], 8.0);
  EXPECT_EQ(destination[3], 4.0);
  EXPECT_EQ(AllocDoubleBlocks(-1, 2), nullptr);
}

TEST(LinkCommand, LaterPostReplacesEarlierAndClearKeepsNewerPost) {
  LinkChannelRecord& record = LinkRecordFor(9);
  EXPECT_EQ(record.ReadCommand().id, kNoLinkCommand);
  record.PostCommand(kActive, 0.0);
  record.PostCommand(kDriveFX, 3.5);
  LinkCommand read = record.ReadCommand();
  EXPECT_EQ(read.id, kDriveFX);
  EXPECT_EQ(read.value, 3.5);
  record.PostCommand(kABFX, 1.0);  // arrives after the read
  EXPECT_FALSE(record.ClearCommand(read));
  read = record.ReadCommand();
  EXPECT_EQ(read.id, kABFX);
  EXPECT_TRUE(record.ClearCommand(read));
  EXPECT_EQ(record.ReadCommand().id, kNoLinkCommand);
}

// Posters on several threads race a receiver that applies and clears: no id ever pairs with
// another post's value, and the final post is always taken.
TEST(LinkCommand, PostsRacingTheClearAreNeverLostOrTorn) {
  LinkChannelRecord& record = LinkRecordFor(10);
  constexpr int kPosters = 8;
  constexpr int kPosts = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> sawFinal{0};
  std::thread receiver([&] {
    while (!done.load()) {
      const LinkCommand c = record.ReadCommand();
      if (c.id == kNoLinkCommand) continue;
      // Poster p posts id p with value p * 1e6 + n.
      if (static_cast<int>(c.value / 1e6) != c.id) torn.fetch_add(1);
      if (c.id == 7) sawFinal.store(1);
      record.ClearCommand(c);
    }
  });
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      for (int n = 0; n < kPosts; ++n) record.PostCommand(p, p * 1e6 + n);
    });
  for (auto& t : posters) t.join();
  record.PostCommand(7, 7e6);
  while (record.ReadCommand().id != kNoLinkCommand) std::this_thread::yield();
  done.store(true);
  receiver.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(sawFinal.load(), 1);
}

}  // namespace
