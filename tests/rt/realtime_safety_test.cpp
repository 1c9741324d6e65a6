// The block path of both roles makes no heap call and takes no lock but the instance's own,
// counted on the audio thread through the C library's entry points: through every measure and
// match mode, a latency measurement from start to end, the once-a-second section with its
// displays and a pending command applied through the controls, at several formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/link_channel_table.h"
#include "engine/mevox.h"
#include "engine/parameters.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "rt/audio_thread_hooks.h"

namespace {

struct PlugDeleter {
  void operator()(Mevox* plug) const { delete plug; }
};
using Plug = std::unique_ptr<Mevox, PlugDeleter>;

// What the audio thread did over a stretch of blocks.
struct Tally {
  int64_t blocks = 0;     // render calls, both roles
  int64_t heapCalls = 0;
  int64_t ownLocks = 0;   // locks of the rendering instance's own mutex
  int64_t otherLocks = 0; // every other lock call
  int64_t blocksWithoutOwnLock = 0;
  // Blocks that took the own mutex again while holding it: a parameter the block sets as the
  // user's edit, which takes the instance mutex as the editor's edits do. Recursive, so it
  // never waits.
  int64_t blocksWithMoreOwnLocks = 0;
};

// A linked pair around a 300-sample delay, rendered on a thread of its own.
class RtPair {
 public:
  RtPair(int block, double rate) : mBlock(block), mRate(rate) {
    mSender.reset(CreateMevoxInstance());
    mReceiver.reset(CreateMevoxInstance());
    mSender->WrapperSetUp(block, 2, 2, rate);
    mReceiver->WrapperSetUp(block, 2, 2, rate);
    for (auto& b : mBuffers) b.assign(static_cast<size_t>(block), 0.0f);
    for (auto& d : mDelay) d.assign(300, 0.0f);
    // The host hears the pending command's edit; its callback is the host's and allocates
    // nothing here.
    mReceiver->SetHostCallback([this](HostNotification kind, int index, double) {
      if (kind == kHostValueChanged && index == kDriveFX) ++mDriveReports;
    });
  }

  // Renders seconds of audio on a new audio thread, counting that thread's calls.
  void Render(double seconds) {
    std::thread audio([this, seconds] {
      const int64_t blocks = static_cast<int64_t>(seconds * mRate / mBlock) + 1;
      for (int64_t b = 0; b < blocks; ++b) {
        Fill();
        float* io[2] = {mBuffers[0].data(), mBuffers[1].data()};
        Counted(*mSender, io);
        Chain();
        Counted(*mReceiver, io);
      }
    });
    audio.join();
  }

  Plug mSender, mReceiver;
  Tally mTally;
  int64_t mDriveReports = 0;

 private:
  void Counted(Mevox& plug, float** io) {
    BeginAudioThreadCount();
    plug.WrapperRender(io, io, mBlock);
    const AudioThreadCounts counts = EndAudioThreadCount();
    ++mTally.blocks;
    mTally.heapCalls += counts.heapCalls;
    const void* own = plug.mStateLock.native_handle();
    int64_t own_locks = 0;
    for (int i = 0; i < counts.numObjects; ++i)
      (counts.objects[i] == own ? own_locks : mTally.otherLocks) += counts.locksOf[i];
    mTally.otherLocks += counts.otherObjects;
    mTally.ownLocks += own_locks;
    if (own_locks == 0) ++mTally.blocksWithoutOwnLock;
    if (own_locks > 1) ++mTally.blocksWithMoreOwnLocks;
  }
  void Fill() {
    for (int i = 0; i < mBlock; ++i) {
      mPhase += 2.0 * M_PI * 997.0 / mRate;
      const float x = static_cast<float>(0.2 * std::sin(mPhase));
      mBuffers[0][static_cast<size_t>(i)] = x;
      mBuffers[1][static_cast<size_t>(i)] = 0.5f * x;
    }
  }
  void Chain() {
    for (int i = 0; i < mBlock; ++i) {
      for (int c = 0; c < 2; ++c) {
        float& s = mBuffers[c][static_cast<size_t>(i)];
        s *= 0.5f;
        std::swap(s, mDelay[c][mDelayPos]);
      }
      mDelayPos = (mDelayPos + 1) % mDelay[0].size();
    }
  }

  int mBlock;
  double mRate;
  double mPhase = 0.0;
  std::vector<float> mBuffers[2];
  std::vector<float> mDelay[2];
  size_t mDelayPos = 0;
};

void Press(IGraphics* g, int x, int y) {
  IMouseMod mod;
  mod.leftButton = true;
  g->OnMouseDown(x, y, mod);
  g->OnMouseUp(x, y, mod);
}

}  // namespace

TEST(RealTimeSafety, BlockPathAllocatesNothingAndLocksOnlyItsOwnMutex) {
  struct Format {
    int block;
    double rate;
  };
  for (const Format f : {Format{512, 48000.0}, Format{64, 44100.0}, Format{4096, 96000.0}}) {
    SCOPED_TRACE(std::to_string(f.block) + " frames at " + std::to_string(f.rate));
    RtPair pair(f.block, f.rate);
    Mevox& receiver = *pair.mReceiver;
    const int channel = static_cast<int>(receiver.ParamAt(kLinkChannel)->Value());
    ASSERT_EQ(receiver.ParamAt(kMode)->Value(), kReceiver);
    ASSERT_EQ(pair.mSender->ParamAt(kLinkChannel)->Value(), channel);

    // Every measure mode in every match mode, with the section's displays each time.
    for (int mode = 0; mode < 6; ++mode)
      for (int match : {kMatchManual, kMatchAuto, kMatchGainStage}) {
        receiver.WrapperSetControl(kRMS_Mode + 2, mode);
        receiver.WrapperSetControl(kLevelMatch + 2, match);
        receiver.WrapperSetControl(kDeltaMonitor + 2, (mode + match) % 2);
        receiver.WrapperSetControl(kABFX + 2, mode % 2);
        pair.Render(1.1);
      }
    receiver.WrapperSetControl(kDeltaMonitor + 2, 0);

    // A latency measurement, started in the editor, runs and ends on the audio thread.
    IGraphics* g = receiver.GetGUI();
    const int refLevel = g->ControlIndexAt(30, 150);
    ASSERT_GE(refLevel, 0);
    Press(g, 244, 66);
    ASSERT_TRUE(g->GetControl(refLevel)->IsDimmed());
    for (int i = 0; i < 120 && g->GetControl(refLevel)->IsDimmed(); ++i) pair.Render(0.5);
    EXPECT_FALSE(g->GetControl(refLevel)->IsDimmed());
    EXPECT_EQ(receiver.ParamAt(kLatency)->Value(), 300.0);

    // A pending command reaches the receiver's controls at its next section.
    LinkRecordFor(channel).PostCommand(kDriveFX, 3.0);
    pair.Render(1.1);
    EXPECT_EQ(receiver.ParamAt(kDriveFX)->Value(), 3.0);
    EXPECT_EQ(pair.mDriveReports, 1);
    EXPECT_EQ(LinkRecordFor(channel).ReadCommand().id, kNoLinkCommand);

    const Tally& t = pair.mTally;
    std::printf("%d frames at %.0f Hz: %lld blocks, %lld heap calls, %lld own locks "
                "(%lld blocks took it again while holding it), %lld other locks\n",
                f.block, f.rate, static_cast<long long>(t.blocks),
                static_cast<long long>(t.heapCalls), static_cast<long long>(t.ownLocks),
                static_cast<long long>(t.blocksWithMoreOwnLocks),
                static_cast<long long>(t.otherLocks));
    EXPECT_EQ(t.heapCalls, 0);
    EXPECT_EQ(t.otherLocks, 0);
    EXPECT_EQ(t.blocksWithoutOwnLock, 0);
    EXPECT_GE(t.ownLocks, t.blocks);
  }
}

// A host block longer than the link buffers is handed over in parts from the buffers made at
// set-up.
TEST(RealTimeSafety, ALongHostBlockAllocatesNothing) {
  RtPair pair(2 * kLinkBufferFrames + 1000, 48000.0);
  pair.Render(2.0);
  const Tally& t = pair.mTally;
  EXPECT_EQ(t.heapCalls, 0);
  EXPECT_EQ(t.otherLocks, 0);
  EXPECT_EQ(t.blocksWithoutOwnLock, 0);
}

// The counters see what they should: a heap call and a foreign lock on a counted thread, and
// nothing of another thread.
TEST(RealTimeSafety, CountersSeeHeapAndLockCallsOfTheirThreadOnly) {
  std::mutex m;
  static std::string* volatile sink;
  BeginAudioThreadCount();
  sink = new std::string(100, 'x');
  m.lock();
  m.unlock();
  std::thread([] {
    for (int i = 0; i < 1000; ++i) delete new std::string(*sink);
  }).join();
  const AudioThreadCounts counts = EndAudioThreadCount();
  delete sink;
  // The string and its text, and the thread's start (which the first start in the process
  // makes more of); none of the other thread's 2000.
  EXPECT_GE(counts.heapCalls, 3);
  EXPECT_LT(counts.heapCalls, 100);
  ASSERT_GE(counts.numObjects, 1);
  EXPECT_EQ(counts.objects[0], m.native_handle());
}
