#pragma once
// A small record that one thread rewrites while another reads it, without a lock: a sequence
// lock over a fixed array of atomic words. The writer never waits and never allocates; a
// reader that meets a write in progress retries a few times and otherwise reports a torn read,
// so a painter can skip a frame instead of stalling [audio].
//
// One writer at a time: callers serialise their writes (the engine writes under its instance
// mutex). Any number of readers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class SeqLockRecord {
  static_assert(std::is_trivially_copyable<T>::value, "copied bytewise");

 public:
  static constexpr int kReadAttempts = 4;

  explicit SeqLockRecord(const T& initial = T()) { Store(initial); }
  SeqLockRecord(const SeqLockRecord&) = delete;
  SeqLockRecord& operator=(const SeqLockRecord&) = delete;

  // [any] Replaces the record; one writer at a time.
  void Store(const T& value) {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    const uint32_t seq = mSequence.load(std::memory_order_relaxed);
    mSequence.store(seq + 1, std::memory_order_relaxed);  // odd: write in progress
    // Release on each word: a reader that sees a new word also sees the odd sequence.
    for (size_t i = 0; i < kWords; ++i) mWords[i].store(words[i], std::memory_order_release);
    mSequence.store(seq + 2, std::memory_order_release);
  }

  // [any] A consistent copy into out; false when every attempt met a write (out then holds
  // nothing usable).
  bool Load(T* out) const {
    uint64_t words[kWords];
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      const uint32_t before = mSequence.load(std::memory_order_acquire);
      if (before & 1u) continue;
      // Acquire on each word keeps the second sequence read behind the words.
      for (size_t i = 0; i < kWords; ++i) words[i] = mWords[i].load(std::memory_order_acquire);
      if (mSequence.load(std::memory_order_relaxed) == before) {
        std::memcpy(out, words, sizeof(T));
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

  std::atomic<uint32_t> mSequence{0};
  std::atomic<uint64_t> mWords[kWords] = {};
};
