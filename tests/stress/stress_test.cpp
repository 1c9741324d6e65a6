// Everything at once, as a busy session does it: linked pairs on their own tracks, each track
// on its own audio thread; automation from another thread; the editor's mouse events and
// redraw ticks on the main thread; every editor's refresh thread; and instances coming and
// going while the rest play. Run for a bounded time, under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/link_channel_table.h"
#include "engine/mevox.h"
#include "engine/parameters.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "kit/ipopup_menu.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPairs = 8;
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

struct PlugDeleter {
  void operator()(Mevox* plug) const { delete plug; }
};
using Plug = std::unique_ptr<Mevox, PlugDeleter>;

Plug Create() {
  Plug plug(CreateMevoxInstance());
  if (plug) plug->WrapperSetUp(kBlock, 2, 2, kRate);
  return plug;
}

double Param(const Mevox& plug, int id) { return plug.ParamAt(id)->Value(); }

IMouseMod Mods(bool shift) {
  IMouseMod mod;
  mod.leftButton = true;
  mod.shiftKey = shift;
  return mod;
}

void Click(IGraphics* g, int x, int y, bool shift) {
  g->OnMouseDown(x, y, Mods(shift));
  g->OnMouseUp(x, y, Mods(shift));
}

// An upward (pixels > 0) or downward drag of single-pixel steps.
void Drag(IGraphics* g, int x, int y, int pixels, bool shift) {
  const int step = pixels > 0 ? -1 : 1;
  g->OnMouseDown(x, y, Mods(shift));
  for (int i = 0; i < std::abs(pixels); ++i) {
    y += step;
    g->OnMouseDrag(x, y, 0, step, Mods(shift));
  }
  g->OnMouseUp(x, y, Mods(shift));
}

// One track: sender, a gain as the chain, receiver, rendered in that order on one thread.
struct Track {
  Plug sender, receiver;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  std::minstd_rand noise;
  std::atomic<int64_t> blocks{0};
  std::atomic<int64_t> nonFinite{0};

  void RenderBlock(float gain) {
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    for (int i = 0; i < kBlock; ++i) {
      left[i] = u(noise);
      right[i] = u(noise);
    }
    float* io[2] = {left.data(), right.data()};
    if (sender) sender->WrapperRender(io, io, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      left[i] *= gain;
      right[i] *= gain;
    }
    if (receiver) receiver->WrapperRender(io, io, kBlock);
    int64_t bad = 0;
    for (int i = 0; i < kBlock; ++i) bad += !std::isfinite(left[i]) + !std::isfinite(right[i]);
    if (bad) nonFinite.fetch_add(bad, std::memory_order_relaxed);
    blocks.fetch_add(1, std::memory_order_relaxed);
  }
};

// Instances that come and go: the main thread creates and destroys them and drives their
// editors; one audio thread renders whatever is in the slot, senders first.
struct ChurnSlot {
  std::mutex lock;  // the hand-over between the main thread and the churn track only
  std::vector<Plug> plugs;
  Track track;
};

// The number in a channel menu item's text, or 0.
int ItemChannel(const IPopupMenuItem* item) {
  return item ? std::atoi(item->Text()) : 0;
}

// Seconds the test runs; MEVOX_STRESS_SECONDS overrides it.
double RunSeconds() {
  const char* text = std::getenv("MEVOX_STRESS_SECONDS");
  const double s = text ? std::atof(text) : 0.0;
  return s > 0.0 && s <= 600.0 ? s : 8.0;
}

}  // namespace

TEST(Stress, PairsAutomationEditorsAndChurnTogether) {
  ASSERT_EQ(gLiveInstanceCount.load(), 0);
  std::vector<std::unique_ptr<Track>> tracks;
  for (int p = 0; p < kPairs; ++p) {
    auto track = std::make_unique<Track>();
    track->noise.seed(static_cast<unsigned>(p + 1));
    track->sender = Create();
    track->receiver = Create();
    ASSERT_TRUE(track->sender && track->receiver);
    // The factory pairs them on the lowest free channel.
    ASSERT_EQ(Param(*track->sender, kMode), kSender);
    ASSERT_EQ(Param(*track->receiver, kMode), kReceiver);
    ASSERT_EQ(Param(*track->sender, kLinkChannel), p + 1);
    ASSERT_EQ(Param(*track->receiver, kLinkChannel), p + 1);
    tracks.push_back(std::move(track));
  }

  // Pair 0's receiver posts with Shift; the other seven receivers take its posts. Nothing else
  // ever holds Shift, so every post comes from the main thread, one after the other.
  Mevox& poster = *tracks[0]->receiver;
  IGraphics* posterGui = poster.GetGUI();
  ASSERT_NE(posterGui, nullptr);
  const int knobX = 146, knobY = 330;  // DriveFX
  const int deltaX = 370, deltaY = 262;
  const int abX = 232, abY = 284;
  const int balanceX = 280, balanceY = 124;
  ASSERT_EQ(posterGui->GetControl(posterGui->ControlIndexAt(knobX, knobY))->mBoundParam, kDriveFX);
  ASSERT_EQ(posterGui->GetControl(posterGui->ControlIndexAt(deltaX, deltaY))->mBoundParam,
            kDeltaMonitor);
  ASSERT_EQ(posterGui->GetControl(posterGui->ControlIndexAt(abX, abY))->mBoundParam, kABFX);
  // The pre-FX balance: an action control, bound to no parameter.
  ASSERT_EQ(posterGui->GetControl(posterGui->ControlIndexAt(balanceX, balanceY))->mBoundParam, -1);

  std::atomic<bool> stopAudio{false}, stopAutomation{false};
  std::vector<std::thread> audio;
  for (auto& track : tracks)
    audio.emplace_back([&stopAudio, t = track.get()] {
      while (!stopAudio.load(std::memory_order_relaxed)) t->RenderBlock(0.5f);
    });

  ChurnSlot churn;
  churn.track.noise.seed(99);
  audio.emplace_back([&] {
    std::vector<float> l(kBlock), r(kBlock);
    while (!stopAudio.load(std::memory_order_relaxed)) {
      {
        std::lock_guard<std::mutex> hold(churn.lock);
        for (int i = 0; i < kBlock; ++i) l[i] = r[i] = 0.1f * std::sin(0.01f * i);
        float* io[2] = {l.data(), r.data()};
        // Host order: every sender of the slot, then every receiver.
        for (int role : {kSender, kReceiver})
          for (Plug& p : churn.plugs)
            if (Param(*p, kMode) == role) p->WrapperRender(io, io, kBlock);
        for (int i = 0; i < kBlock; ++i)
          if (!std::isfinite(l[i]) || !std::isfinite(r[i]))
            churn.track.nonFinite.fetch_add(1, std::memory_order_relaxed);
        churn.track.blocks.fetch_add(1, std::memory_order_relaxed);
      }
      std::this_thread::yield();
    }
  });

  // Automation of every stable instance but the poster, whose editor alone drives it, and the
  // host's master bypass now and then. Nothing here changes DriveFX, which
  // the checkpoints follow (a snapshot recall would).
  std::atomic<int64_t> automations{0};
  std::thread automation([&] {
    std::minstd_rand rng(7);
    const int ids[] = {kRefLevel, kRMS_Window, kRMS_Mode, kLevelMatch, kInverseMatch,
                       kLatency,  kABFX,       kActive,   kResetSenderRMSDB,
                       kGainDiffStore, kPreGainDiffStore, kDisableStoreGainDiff};
    while (!stopAutomation.load(std::memory_order_relaxed)) {
      Track& t = *tracks[1 + rng() % (kPairs - 1)];
      Mevox& plug = (rng() % 2) ? *t.receiver : *t.sender;
      const int id = ids[rng() % (sizeof ids / sizeof ids[0])];
      const IParam* param = plug.ParamAt(id);
      const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
      double value = param->mMinimum + u * (param->mMaximum - param->mMinimum);
      if (id == kLatency) value = std::fmod(value, 2000.0);
      if (id == kActive) value = 1.0;  // an inactive receiver would hold its posts back
      plug.WrapperSetControl(id + 2, value);
      if (rng() % 64 == 0) {
        plug.WrapperSetBypass(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        plug.WrapperSetBypass(false);
      }
      automations.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  // ---- the main thread ----
  std::minstd_rand rng(3);
  int64_t posts = 0, menuPicks = 0, drags = 0, ticks = 0, created = 0, destroyed = 0;
  int checkpoints = 0, checkpointApplied = 0, checkpointPending = 0;
  std::string failure;

  // Every menu of every editor is answered here: a random measure mode, or a channel of the
  // churn's own range (9 and above) so the stable pairs keep their channels to themselves.
  auto answerMenu = [&rng, &menuPicks](const IPopupMenu& menu, const IRECT&) -> std::vector<int> {
    ++menuPicks;
    const bool channelMenu = menu.NumItems() > 0 && std::string(menu.ItemAt(0)->Text()) == "OFF";
    if (!channelMenu) return {static_cast<int>(rng() % menu.NumItems())};
    const int i = static_cast<int>(rng() % menu.NumItems());
    const IPopupMenuItem* item = menu.ItemAt(i);
    if (IPopupMenu* sub = item->Submenu())
      return {i, static_cast<int>(rng() % std::max(1, sub->NumItems()))};
    if (ItemChannel(item) >= kPairs + 1) return {i};
    return {};
  };
  auto allPlugs = [&]() {
    std::vector<Mevox*> plugs;
    for (auto& t : tracks) {
      plugs.push_back(t->sender.get());
      plugs.push_back(t->receiver.get());
    }
    for (Plug& p : churn.plugs) plugs.push_back(p.get());
    return plugs;
  };
  for (Mevox* p : allPlugs()) p->GetGUI()->mPopupResponder = answerMenu;

  // A Shift drag of the poster's DriveFX knob that surely changes it; returns the new value.
  auto postDrive = [&]() {
    const double before = Param(poster, kDriveFX);
    Drag(posterGui, knobX, knobY, before > 0.0 ? -10 : 10, true);
    ++posts;
    ++drags;
    return Param(poster, kDriveFX);
  };
  // Every other stable receiver has taken value, or its record still holds it as the pending
  // command; anything else is a lost post.
  auto checkDrive = [&](double value, int* applied, int* pending) {
    for (int p = 1; p < kPairs; ++p) {
      const LinkCommand command = LinkRecordFor(p + 1).ReadCommand();
      if (command.id == kDriveFX && command.value == value) {
        ++*pending;
      } else if (std::fabs(Param(*tracks[p]->receiver, kDriveFX) - value) < 1e-9) {
        ++*applied;
      } else {
        char text[160];
        std::snprintf(text, sizeof text, "pair %d: DriveFX %.3f, pending id %d, posted %.3f\n",
                      p, Param(*tracks[p]->receiver, kDriveFX), command.id, value);
        failure += text;
      }
    }
  };
  auto tickAll = [&]() {
    for (Mevox* p : allPlugs()) p->GetGUI()->Tick();
    ++ticks;
  };

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(RunSeconds()));
  auto nextChurn = start;
  auto nextCheckpoint = start + std::chrono::seconds(1);
  while (Clock::now() < end) {
    // Shift posts of several kinds from the poster.
    switch (rng() % 4) {
      case 0: Click(posterGui, deltaX, deltaY, true); ++posts; break;
      case 1: Click(posterGui, abX, abY, true); ++posts; break;
      case 2: Click(posterGui, balanceX, balanceY, true); ++posts; break;
      default: postDrive(); break;
    }
    // Plain events on the other stable receivers: a measure-mode pick and a RefLevel drag.
    Mevox& other = *tracks[1 + rng() % (kPairs - 1)]->receiver;
    other.GetGUI()->OnMouseDown(345, 65, Mods(false));
    other.GetGUI()->OnMouseUp(345, 65, Mods(false));
    Drag(other.GetGUI(), 30, 150, (rng() % 2) ? 4 : -4, false);
    ++drags;

    // Churn: every 150 ms the slot's instances go, or new ones come (a pair, a lone sender
    // or receiver); their editors get role and channel picks while they play.
    if (Clock::now() >= nextChurn) {
      nextChurn = Clock::now() + std::chrono::milliseconds(150);
      std::vector<Plug> leaving;
      {
        std::lock_guard<std::mutex> hold(churn.lock);
        if (!churn.plugs.empty()) leaving.swap(churn.plugs);
      }
      destroyed += static_cast<int64_t>(leaving.size());
      const bool removed = !leaving.empty();
      leaving.clear();
      if (!removed) {
        std::vector<Plug> arriving;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < count; ++i) {
          Plug p = Create();
          if (!p) continue;
          p->GetGUI()->mPopupResponder = answerMenu;
          arriving.push_back(std::move(p));
          ++created;
        }
        std::lock_guard<std::mutex> hold(churn.lock);
        churn.plugs.swap(arriving);
      }
    }
    for (Plug& p : churn.plugs) {
      IGraphics* g = p->GetGUI();
      switch (rng() % 3) {
        case 0: Click(g, 20, 65, false); break;   // role menu
        case 1: Click(g, 102, 65, false); break;  // channel menu
        default: Click(g, 144, 66, false); break; // link set
      }
    }
    tickAll();

    // Now and then the main thread checks that its latest post reached every other pair.
    if (Clock::now() >= nextCheckpoint) {
      const double value = postDrive();
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      for (;;) {
        int applied = 0, pending = 0;
        std::string before = failure;
        checkDrive(value, &applied, &pending);
        if (pending == 0 || Clock::now() >= deadline) {
          ++checkpoints;
          checkpointApplied += applied;
          checkpointPending += pending;
          break;
        }
        failure = before;
        tickAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      nextCheckpoint = Clock::now() + std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // The last post, then two seconds of audio for the receivers to take it.
  stopAutomation = true;
  automation.join();
  const double last = postDrive();
  const int64_t mark = tracks[kPairs - 1]->blocks.load();
  while (tracks[kPairs - 1]->blocks.load() < mark + 2 * 94) std::this_thread::yield();
  stopAudio = true;
  for (std::thread& t : audio) t.join();
  int applied = 0, pending = 0;
  checkDrive(last, &applied, &pending);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(applied + pending, kPairs - 1);

  // The table's counts equal the live instances, by role and channel.
  std::vector<int> senders(kLinkTableSize, 0), receivers(kLinkTableSize, 0);
  const std::vector<Mevox*> live = allPlugs();
  for (Mevox* p : live) {
    const int channel = static_cast<int>(Param(*p, kLinkChannel));
    (Param(*p, kMode) == kSender ? senders : receivers)[channel]++;
  }
  for (int c = 0; c < kLinkTableSize; ++c) {
    EXPECT_EQ(LinkRecordFor(c).mSenders.load(), senders[c]) << "channel " << c;
    EXPECT_EQ(LinkRecordFor(c).mReceivers.load(), receivers[c]) << "channel " << c;
  }
  EXPECT_EQ(gLiveInstanceCount.load(), static_cast<int>(live.size()));

  int64_t blocks = 0, nonFinite = churn.track.nonFinite.load();
  for (auto& t : tracks) {
    blocks += t->blocks.load();
    nonFinite += t->nonFinite.load();
    EXPECT_GT(t->blocks.load(), 2 * 94);
  }
  EXPECT_EQ(nonFinite, 0);
  EXPECT_GT(created, 0);
  EXPECT_GT(checkpoints, 0);
  std::printf(
      "stress: %.1f s, %lld pair blocks (%lld churn blocks), %lld automations, %lld Shift "
      "posts, %lld menu picks, %lld drags, %lld ticks, %lld created, %lld destroyed; "
      "%d checkpoints: %d applied, %d pending; last post: %d applied, %d pending\n",
      std::chrono::duration<double>(Clock::now() - start).count(), static_cast<long long>(blocks),
      static_cast<long long>(churn.track.blocks.load()), static_cast<long long>(automations.load()),
      static_cast<long long>(posts), static_cast<long long>(menuPicks),
      static_cast<long long>(drags), static_cast<long long>(ticks),
      static_cast<long long>(created), static_cast<long long>(destroyed), checkpoints,
      checkpointApplied, checkpointPending, applied, pending);

  churn.plugs.clear();
  tracks.clear();
  for (int c = 0; c < kLinkTableSize; ++c)
    LinkRecordFor(c).ClearCommand(LinkRecordFor(c).ReadCommand());
}
