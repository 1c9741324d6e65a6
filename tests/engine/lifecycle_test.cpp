#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_host.h"
#include "support/mevox_internals.h"

namespace {

TEST(Lifecycle, KitDefaultsBeforeSetUpThenHostRate) {
  MevoxPtr plug = MakeInstance(0);
  EXPECT_EQ(Internals(*plug).mSampleRate, 44100.0);
  EXPECT_EQ(Internals(*plug).mBlockSize, 1024);
  EXPECT_EQ(Internals(*plug).mDisplayInterval, 44100);
  EXPECT_EQ(Internals(*plug).mFadeLength, 5 * 44100);
  EXPECT_EQ(Internals(*plug).mHoldOffLength, 0);
  for (const DelayLine& line : Internals(*plug).mDelayLine) {
    EXPECT_EQ(line.mCapacity, kMaxDelaySamples);
    EXPECT_EQ(line.mLength, 0);
    EXPECT_EQ(line.mPos, 0);
  }

  plug->WrapperSetUp(512, 2, 2, 48000.0);
  EXPECT_EQ(Internals(*plug).mSampleRate, 48000.0);
  EXPECT_EQ(Internals(*plug).mBlockSize, 512);
  EXPECT_EQ(Internals(*plug).mDisplayInterval, 48000);
  EXPECT_EQ(Internals(*plug).mFadeLength, 5 * 48000);
  EXPECT_EQ(Internals(*plug).mLatencyDetector.mStartOffset, 512);
}

TEST(Lifecycle, UnchangedFormatOnlyRearmsHoldOff) {
  MevoxPtr plug = MakeInstance(512, 2, 48000.0);
  Internals(*plug).mDisplayCounter = 123;
  Internals(*plug).mFadeCounter = 456;
  Internals(*plug).mHoldOffLength = 77;
  Internals(*plug).mHoldOffCounter = 0;
  plug->OnStreamReset();
  EXPECT_EQ(Internals(*plug).mDisplayCounter, 123);
  EXPECT_EQ(Internals(*plug).mFadeCounter, 456);
  EXPECT_EQ(Internals(*plug).mHoldOffCounter, 77);
}

TEST(Lifecycle, BlockSizeChangeAloneReinitialisesAndEndsAMeasurement) {
  MevoxPtr plug = MakeInstance(512, 2, 48000.0);
  Internals(*plug).mDisplayCounter = 123;
  Internals(*plug).mLatencyDetector.Start();
  Internals(*plug).mMeasuringLatency = true;
  plug->WrapperSetUp(256, 2, 2, 48000.0);
  EXPECT_EQ(Internals(*plug).mBlockSize, 256);
  EXPECT_EQ(Internals(*plug).mDisplayCounter, 0);
  EXPECT_EQ(Internals(*plug).mLatencyDetector.mStartOffset, 256);
  EXPECT_FALSE(Internals(*plug).mLatencyDetector.Active());
  EXPECT_EQ(Internals(*plug).mLatencyDetector.Request(), kLinkNormal);
  EXPECT_FALSE(plug->MeasuringLatency());  // ended as a stop ends it
}

// Constructions on several threads at once still pair up channel by channel: without the
// factory's mutex two of them would pick the same role on the same channel.
TEST(Lifecycle, ConcurrentConstructionsAssignOneAfterAnother) {
  for (int round = 0; round < 20; ++round) {
    constexpr int kThreads = 12;
    std::vector<MevoxPtr> plugs(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&plugs, &ready, i] {
        // Line every thread up so the constructions start together.
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        plugs[static_cast<size_t>(i)] = MakeInstance(0);
      });
    for (auto& t : threads) t.join();
    std::set<std::pair<int, int>> seen;
    for (const auto& plug : plugs) {
      ASSERT_TRUE(plug);
      seen.insert({plug->Mode(), plug->LinkChannel()});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads));
    for (int c = 1; c <= kThreads / 2; ++c) {
      EXPECT_TRUE(seen.count({kSender, c}));
      EXPECT_TRUE(seen.count({kReceiver, c}));
    }
    plugs.clear();
    ASSERT_EQ(gLiveInstanceCount.load(), 0);
  }
}

TEST(Lifecycle, IdleHookRunsFromTheRefreshThreadWithoutAnEditor) {
  MevoxPtr sender = MakeInstance(0);
  MevoxPtr receiver = MakeInstance(0);
  // The receiver's flags were refreshed at construction; a later join shows up only
  // through the refresh thread.
  MevoxPtr second = MakeInstance(0);
  for (int i = 0; i < 200 && !receiver->HasSender(2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(receiver->HasSender(2));
}

TEST(Lifecycle, DestroyedInstanceLeavesItsChannel) {
  MevoxPtr sender = MakeInstance(0);
  MevoxPtr receiver = MakeInstance(0);
  EXPECT_EQ(gLiveInstanceCount.load(), 2);
  receiver.reset();
  EXPECT_EQ(gLiveInstanceCount.load(), 1);
  EXPECT_EQ(LinkRecordFor(1).mReceivers.load(), 0);
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 1);
}

// The host may insert an instance while it removes the last one (destruction takes no lock): a
// construction between the two steps of the release must keep its own pairing.
TEST(Lifecycle, ConstructionDuringTheLastReleaseKeepsItsPairing) {
  MevoxPtr last = MakeInstance(0);
  MevoxPtr fresh;
  Internals(*last).ReleaseLink(
      [](void* into) { *static_cast<MevoxPtr*>(into) = MakeInstance(0); }, &fresh);
  last.reset();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Mode(), kSender);
  EXPECT_EQ(fresh->LinkChannel(), 1);
  EXPECT_EQ(LinkRecordFor(1).mSenders.load(), 1);
  EXPECT_EQ(gLiveInstanceCount.load(), 1);
  // So the next instance pairs with it instead of becoming a second sender.
  MevoxPtr next = MakeInstance(0);
  EXPECT_EQ(next->Mode(), kReceiver);
  EXPECT_EQ(next->LinkChannel(), 1);
}

}  // namespace
