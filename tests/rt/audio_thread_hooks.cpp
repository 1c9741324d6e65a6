// The C library's allocator and lock entry points, replaced in this binary by counting
// forwarders. The allocator forwards to glibc's own entry points; the lock calls to the next
// definition (glibc's), looked up once.
#include "rt/audio_thread_hooks.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>

extern "C" {
// Entry points that glibc exports beside the public names. Looking up the real malloc with dlsym
// could itself allocate and so re-enter the replacement; calling these needs no lookup.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates, so malloc may use it.
__attribute__((tls_model("initial-exec"))) thread_local bool tCounting = false;
__attribute__((tls_model("initial-exec"))) thread_local AudioThreadCounts tCounts;

void CountHeap() {
  if (tCounting) ++tCounts.heapCalls;
}

// Adds to the total first, then finds the object by a linear scan or gives it the next slot. Once
// eight objects are known, every lock of a further one adds to otherObjects, so that field counts
// locks, not distinct objects.
void CountLock(const void* object) {
  if (!tCounting) return;
  ++tCounts.lockCalls;
  for (int i = 0; i < tCounts.numObjects; ++i)
    if (tCounts.objects[i] == object) {
      ++tCounts.locksOf[i];
      return;
    }
  if (tCounts.numObjects < AudioThreadCounts::kMaxObjects) {
    tCounts.objects[tCounts.numObjects] = object;
    tCounts.locksOf[tCounts.numObjects++] = 1;
  } else {
    ++tCounts.otherObjects;
  }
}

// Caches the looked-up address in the caller's slot. Threads that meet an empty slot together each
// do the lookup and store the same address, so no lock is needed, which would itself be counted
// here.
template <typename Fn>
Fn Next(Fn* slot, const char* name) {
  Fn fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!fn) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
  }
  return fn;
}

// Ends the calling function, since it expands to a return. The name is also turned into the string
// to look up, so it must be the exact C symbol; each use has a slot of its own.
#define FORWARD(name, type, ...)                     \
  static type slot = nullptr;                        \
  return Next(&slot, #name)(__VA_ARGS__)

}  // namespace

void BeginAudioThreadCount() {
  // Cleared before counting is switched on, so nothing from an earlier stretch carries over.
  tCounts = AudioThreadCounts();
  tCounting = true;
}

AudioThreadCounts EndAudioThreadCount() {
  tCounting = false;
  return tCounts;
}

extern "C" {

void* malloc(size_t size) {
  CountHeap();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountHeap();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  CountHeap();
  return __libc_realloc(pointer, size);
}
void free(void* pointer) {
  // Freeing a null pointer does nothing and is not counted as a heap call.
  if (pointer) CountHeap();
  __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size) {
  CountHeap();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountHeap();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  CountHeap();
  void* p = __libc_memalign(alignment, size);
  // This function reports failure through its return value, and the caller's pointer is left
  // untouched in that case.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

using MutexFn = int (*)(pthread_mutex_t*);
int pthread_mutex_lock(pthread_mutex_t* m) {
  CountLock(m);
  FORWARD(pthread_mutex_lock, MutexFn, m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  // Counted before the attempt, so a try that fails to get the mutex counts as well.
  CountLock(m);
  FORWARD(pthread_mutex_trylock, MutexFn, m);
}
using TimedMutexFn = int (*)(pthread_mutex_t*, const struct timespec*);
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  CountLock(m);
  FORWARD(pthread_mutex_timedlock, TimedMutexFn, m, t);
}
using RwFn = int (*)(pthread_rwlock_t*);
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  CountLock(l);
  FORWARD(pthread_rwlock_rdlock, RwFn, l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  CountLock(l);
  FORWARD(pthread_rwlock_wrlock, RwFn, l);
}
using SpinFn = int (*)(pthread_spinlock_t*);
int pthread_spin_lock(pthread_spinlock_t* l) {
  // The spin lock type is volatile, and a volatile pointer does not convert to const void* by
  // itself, hence the two casts.
  CountLock(const_cast<const void*>(static_cast<const volatile void*>(l)));
  FORWARD(pthread_spin_lock, SpinFn, l);
}
// The condition variables' current symbol version, not the one dlsym would find first.
using CondFn = int (*)(pthread_cond_t*);
int pthread_cond_signal(pthread_cond_t* c) {
  // Recorded under the condition variable's own address, so a signal shows up as an object
  // separate from the mutex used with it.
  CountLock(c);
  static CondFn next = reinterpret_cast<CondFn>(dlvsym(RTLD_NEXT, "pthread_cond_signal", "GLIBC_2.3.2"));
  return next(c);
}
int pthread_cond_broadcast(pthread_cond_t* c) {
  CountLock(c);
  static CondFn next =
      reinterpret_cast<CondFn>(dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2"));
  return next(c);
}

}  // extern "C"
