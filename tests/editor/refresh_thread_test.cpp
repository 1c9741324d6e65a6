// The editor's refresh thread: started by the program's graphics context, idle calls every
// 10 ms without any lock, stopped and joined by the context's destructor.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "editor/editor_graphics.h"
#include "editor/editor_refresh_thread.h"
#include "support/test_plug.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(RefreshThreadTest, TheGraphicsContextStartsItAndIdleIsCalledRepeatedly) {
  TestPlug plug;
  EditorGraphics* g = MakeEditor<EditorGraphics>(&plug);
  EXPECT_TRUE(g->mRefreshThread.IsRunning());
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (plug.mIdleCalls < 5 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(plug.mIdleCalls, 5);
}

TEST(RefreshThreadTest, StopRightAfterStartWaitsForTheFirstSleepAndOneIdleCall) {
  TestPlug plug;
  EditorGraphics graphics(&plug, 424, 610, 0);
  graphics.mRefreshThread.Stop();  // the one the constructor started
  plug.mIdleCalls = 0;

  EditorRefreshThread thread;
  const auto start = Clock::now();
  thread.Start(&graphics);
  thread.Stop();
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(plug.mIdleCalls, 1);
  EXPECT_GE(elapsed, std::chrono::microseconds(kHelperThreadPeriodUs));
  EXPECT_FALSE(thread.IsRunning());
}

TEST(RefreshThreadTest, StopWithoutStartAndSecondStopDoNothing) {
  EditorRefreshThread thread;
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  TestPlug plug;
  EditorGraphics graphics(&plug, 10, 10, 0);
  graphics.mRefreshThread.Stop();
  graphics.mRefreshThread.Stop();
  EXPECT_FALSE(graphics.mRefreshThread.IsRunning());
}

TEST(RefreshThreadTest, StartWhileRunningDoesNothing) {
  TestPlug plug;
  EditorGraphics graphics(&plug, 10, 10, 0);
  const pthread_t first = graphics.mRefreshThread.mThread;
  graphics.mRefreshThread.Start(&graphics);
  EXPECT_TRUE(pthread_equal(first, graphics.mRefreshThread.mThread));
}

TEST(RefreshThreadTest, IdleComesAboutEveryTenMilliseconds) {
  TestPlug plug;
  MakeEditor<EditorGraphics>(&plug);
  const int before = plug.mIdleCalls;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int calls = plug.mIdleCalls - before;
  // 100 at the period; the bound leaves room for a loaded machine or a sanitizer.
  EXPECT_GE(calls, 20);
  EXPECT_LE(calls, 110);
}

TEST(RefreshThreadTest, NoOwnerMeansNoIdleCall) {
  // Nothing to call: the thread still runs its loop, and stops like any other.
  EditorGraphics graphics(nullptr, 10, 10, 0);
  EXPECT_TRUE(graphics.mRefreshThread.IsRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  graphics.mRefreshThread.Stop();
  EXPECT_FALSE(graphics.mRefreshThread.IsRunning());
}

TEST(RefreshThreadTest, IdleRunsWithoutTheInstanceLock) {
  TestPlug plug;
  std::atomic<int> lockedAway{0};
  std::atomic<int> calls{0};
  plug.mIdleHook = [&] {
    // The instance mutex is held by the test thread below; the hook must not wait for it.
    if (!plug.mStateLock.try_lock()) ++lockedAway;
    else plug.mStateLock.unlock();
    ++calls;
  };
  std::unique_lock<std::recursive_mutex> lock(plug.mStateLock);
  EditorGraphics* g = MakeEditor<EditorGraphics>(&plug);
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (calls < 3 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g->mRefreshThread.Stop();
  lock.unlock();
  EXPECT_GE(calls, 3);
  EXPECT_EQ(lockedAway, calls);
}

TEST(RefreshThreadTest, DestroyingTheContextStopsTheThreadBeforeTheControls) {
  TestPlug plug;
  // The idle hook reads a control the way the plug-in's hook reads its channel menu; the
  // hook is installed before the thread exists.
  std::atomic<RecordingControl*> control{nullptr};
  std::atomic<int> touched{0};
  plug.mIdleHook = [&] {
    if (RecordingControl* c = control.load()) touched += c->IsHidden() ? 0 : 1;
  };
  EditorGraphics* g = MakeEditor<EditorGraphics>(&plug);
  auto* c = new RecordingControl(&plug, IRECT(0, 0, 10, 10));
  g->AddControl(c);
  control = c;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (touched == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  plug.BindGraphics(nullptr);
  delete g;  // stops and joins, then deletes the control
  control = nullptr;
  const int after = plug.mIdleCalls;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(plug.mIdleCalls, after);
  EXPECT_GT(touched, 0);
}

}  // namespace
