#pragma once
// Counts, on the calling thread only and only between Begin and End, every heap call and every
// lock call the code makes. The counters are interposed on the C library in this test binary
// alone (tests/rt/audio_thread_hooks.cpp); nothing is counted on other threads.
#include <cstdint>

struct AudioThreadCounts {
  int64_t heapCalls = 0;  // malloc, calloc, realloc, free and the aligned forms
  int64_t lockCalls = 0;  // mutex, rwlock and spin locks; condition variable signals
  // The distinct objects locked, in first-use order, with the locks of each.
  static constexpr int kMaxObjects = 8;
  const void* objects[kMaxObjects] = {};
  int64_t locksOf[kMaxObjects] = {};
  int numObjects = 0;
  int64_t otherObjects = 0;  // locks of objects beyond kMaxObjects
};

// Starts counting on this thread, from zero.
void BeginAudioThreadCount();
// Stops counting on this thread and gives what was counted.
AudioThreadCounts EndAudioThreadCount();
