/*
 * Runs one pthread that sleeps and calls the owner's idle hook until an atomic flag is cleared.
 * Start sets the flag, creates the thread and then adjusts its priority; Stop clears the flag and
 * joins.
 */
#include "editor/editor_refresh_thread.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kit/igraphics.h"
#include "kit/iplug_base.h"

namespace {

struct RunArgument {
  EditorRefreshThread* thread;
  IGraphics* graphics;
};

void* RunEntry(void* argument) {
  // The new thread owns the heap argument: it copies and frees it before the loop, so nothing is
  // left to release afterwards.
  RunArgument run = *static_cast<RunArgument*>(argument);
  delete static_cast<RunArgument*>(argument);
  run.thread->Run(run.graphics);
  return nullptr;
}

}  // namespace

void EditorRefreshThread::Start(IGraphics* graphics) {
  if (mRunning.load()) return;
  mRunning.store(true);
  auto* argument = new RunArgument{this, graphics};
  if (pthread_create(&mThread, nullptr, RunEntry, argument) != 0) {
    delete argument;
    mRunning.store(false);
    mJoinable = false;
    return;
  }
  mJoinable = true;

  int policy = 0;
  sched_param param{};
  // Priority is best effort: if the policy cannot be read or its range is unknown, the thread
  // keeps running as created.
  if (pthread_getschedparam(mThread, &policy, &param) == 0) {
    const int lowest = sched_get_priority_min(policy);
    const int highest = sched_get_priority_max(policy);
    if (lowest != -1 && highest != -1) {
      param.sched_priority = std::clamp(kHelperThreadPriority, lowest, highest);
      pthread_setschedparam(mThread, policy, &param);
    }
  }
}

void EditorRefreshThread::Run(IGraphics* graphics) {
  // Start set the flag before this thread existed, so the first test always passes: the first
  // sleep and idle call happen even when Stop follows Start at once.
  do {
    std::this_thread::sleep_for(std::chrono::microseconds(kHelperThreadPeriodUs));
    if (IPlugBase* owner = graphics->mOwner) owner->OnPeriodicIdle();
  } while (mRunning.load());
}

void EditorRefreshThread::Stop() {
  // The exchange lets one caller through to the join; a repeated Stop, such as the destructor's,
  // returns here.
  if (!mRunning.exchange(false)) return;
  if (mJoinable) {
    pthread_join(mThread, nullptr);
    mJoinable = false;
  }
}
