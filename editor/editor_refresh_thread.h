#pragma once
// The editor's refresh thread: one per graphics context, and so one per plug-in instance. It
// calls the plug-in's idle hook every 10 ms, holding no lock, from the end of the graphics
// context's constructor to the start of its destructor, whether or not the editor is shown.
#include <pthread.h>

#include <atomic>

class IGraphics;

// The sleep before each idle call.
constexpr int kHelperThreadPeriodUs = 10000;
// The scheduling priority asked for, clamped into the range of the thread's policy.
constexpr int kHelperThreadPriority = 32;

class EditorRefreshThread {
 public:
  EditorRefreshThread() = default;
  // Stops the thread if the owner has not (it always does).
  ~EditorRefreshThread() { Stop(); }
  EditorRefreshThread(const EditorRefreshThread&) = delete;
  EditorRefreshThread& operator=(const EditorRefreshThread&) = delete;

  // [main] Starts the thread on graphics; does nothing while running. When the thread cannot be
  // created the flag is cleared again: no idle call happens and Stop has nothing to join.
  void Start(IGraphics* graphics);
  // [any] The refresh thread's own loop: sleep 10 ms, then graphics->mOwner->OnPeriodicIdle() when the
  // owner is set, for as long as the flag is set when tested before a sleep.
  void Run(IGraphics* graphics);
  // [main] Clears the flag and joins the thread: waits at most for the rest of one sleep and
  // one idle call. Does nothing when not running.
  void Stop();

  bool IsRunning() const { return mRunning.load(); }

  // The loop flag: set by Start, cleared by Stop, read by the thread before every sleep.
  std::atomic<bool> mRunning{false};
  pthread_t mThread{};

 private:
  // Whether mThread holds a thread that was created and not yet joined.
  bool mJoinable = false;
};
