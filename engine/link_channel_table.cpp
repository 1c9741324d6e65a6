#include "engine/link_channel_table.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

std::atomic<int32_t> gLiveInstanceCount{0};
std::atomic<uint64_t> gLinkTableVersion{1};

namespace {
std::atomic<LinkChannelRecord*> gTable{nullptr};
std::mutex gTableBuild;  // one build at a time
}  // namespace

double** AllocDoubleBlocks(int length, int count) {
  if (length < 0 || count < 0) return nullptr;
  if (static_cast<size_t>(length) > std::numeric_limits<size_t>::max() / sizeof(double))
    return nullptr;
  double** blocks = new (std::nothrow) double*[static_cast<size_t>(count)];
  if (!blocks) return nullptr;
  for (int i = 0; i < count; ++i) {
    blocks[i] = new (std::nothrow) double[static_cast<size_t>(length)];
    if (!blocks[i]) {
      while (i-- > 0) delete[] blocks[i];
      delete[] blocks;
      return nullptr;
    }
  }
  return blocks;
}

void CopyDoublesAt(const double* source, double* destination, int count, int offset) {
  if (!source || !destination || count <= 0) return;
  std::memcpy(destination + offset, source, sizeof(double) * static_cast<size_t>(count));
}

bool InitLinkChannelTable(DoubleBlockAllocator allocate) {
  std::lock_guard<std::mutex> lock(gTableBuild);
  if (gTable.load(std::memory_order_acquire)) return true;
  // A refusal gives back all that was taken and leaves no table, which the caller reports:
  // the loading fails, the host goes on.
  LinkChannelRecord* table = new (std::nothrow) LinkChannelRecord[kLinkTableSize];
  if (!table) return false;
  for (int i = 0; i < kLinkTableSize; ++i) {
    double** blocks = allocate(kLinkBufferFrames, 2);
    if (!blocks) {
      while (i-- > 0)
        for (double* buffer : table[i].mBuffers) delete[] buffer;
      delete[] table;
      return false;
    }
    for (int c = 0; c < 2; ++c) {
      // Cleared, so positions no sender wrote yet read as silence.
      std::memset(blocks[c], 0, sizeof(double) * kLinkBufferFrames);
      table[i].mBuffers[c] = blocks[c];
    }
    delete[] blocks;
  }
  gTable.store(table, std::memory_order_release);
  return true;
}

LinkChannelRecord* LinkChannelTableEntries() {
  LinkChannelRecord* table = gTable.load(std::memory_order_acquire);
  if (!table && InitLinkChannelTable()) table = gTable.load(std::memory_order_acquire);
  return table;
}

LinkChannelRecord& LinkRecordFor(int channel) {
  LinkChannelRecord* table = LinkChannelTableEntries();
  return (channel >= 0 && channel < kLinkTableSize) ? table[channel] : table[0];
}

void LinkChannelRecord::PostCommand(int32_t id, double value) {
  // Claim the pair: from an even sequence to the odd one after it. Retry only past posts
  // that completed meanwhile; one still being written stands as the later post.
  uint64_t seq = mCommandSeq.load(std::memory_order_relaxed);
  do {
    if (seq & 1u) return;
  } while (!mCommandSeq.compare_exchange_weak(seq, seq + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed));
  // Release on each field: a reader that sees a new field also sees the odd sequence.
  mCommandId.store(id, std::memory_order_release);
  mCommandValue.store(value, std::memory_order_release);
  const uint64_t ticket = seq + 2;
  mCommandSeq.store(ticket, std::memory_order_release);
  // Raise the pending stamp to this post's; a stamp of an overwritten post never matches
  // the sequence again, so it reads as none.
  uint64_t pending = mPendingTicket.load(std::memory_order_relaxed);
  while (pending < ticket && !mPendingTicket.compare_exchange_weak(
                                 pending, ticket, std::memory_order_acq_rel,
                                 std::memory_order_relaxed)) {
  }
}

LinkCommand LinkChannelRecord::ReadCommand() const {
  LinkCommand command;
  const uint64_t ticket = mPendingTicket.load(std::memory_order_acquire);
  if (ticket == 0) return command;
  if (mCommandSeq.load(std::memory_order_acquire) != ticket) return command;
  // Acquire on each field keeps the second sequence read behind them.
  const int32_t id = mCommandId.load(std::memory_order_acquire);
  const double value = mCommandValue.load(std::memory_order_acquire);
  if (mCommandSeq.load(std::memory_order_relaxed) != ticket) return command;
  command.id = id;
  command.value = value;
  command.ticket = ticket;
  return command;
}

bool LinkChannelRecord::ClearCommand(const LinkCommand& read) {
  uint64_t expected = read.ticket;
  if (expected == 0) return false;
  return mPendingTicket.compare_exchange_strong(expected, 0, std::memory_order_acq_rel,
                                                std::memory_order_relaxed);
}
