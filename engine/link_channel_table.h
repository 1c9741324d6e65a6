#pragma once
// The table through which the instances of one process find each other: one record per link
// channel 0..256. It has no lock; every field that crosses threads is an atomic.
//
// Hand-over of a block: the sender writes the buffers, then publishes mFramesReady with a
// release store; the receiver reads mFramesReady with acquire before the buffers.
// Pending command: id and value travel as one unit (see PostCommand), so a reader never pairs
// an id with another post's value and a clear never drops a post that arrived after the read.
#include <atomic>
#include <cstdint>

constexpr int kLinkTableSize = 257;
constexpr int kLinkBufferFrames = 8192;
constexpr int kNoLinkCommand = -1;

enum LinkState : int32_t { kLinkNormal = 0, kLinkSilence = 1, kLinkImpulse = 2, kLinkBypass = 3 };

struct LinkCommand {
  int32_t id = kNoLinkCommand;
  double value = 0.0;
  uint64_t ticket = 0;  // the stamp of the post read; 0 for none
};

struct LinkChannelRecord {
  // Instances on the channel by role: changed as instances join and leave, read [any] (the
  // refresh thread and new instances looking for a free channel).
  std::atomic<int32_t> mSenders{0};
  std::atomic<int32_t> mReceivers{0};
  // Written by the receiver's block and read by the sender's, [audio] both: what the sender
  // outputs, and the drive and gains it applies.
  std::atomic<int32_t> mLinkState{kLinkNormal};
  std::atomic<double> mDrive{1.0};
  std::atomic<double> mPreGain{1.0};
  std::atomic<double> mInverseGain{1.0};
  // Written by the sender's block with its buffers, read by the receiver's: the drive and the
  // two divisions the sender actually applied to the block (1.0 where it applied none).
  std::atomic<double> mAppliedDrive{1.0};
  std::atomic<double> mAppliedPreGain{1.0};
  std::atomic<double> mAppliedInverse{1.0};
  // Frames of the sender's block in mBuffers, 0 once the receiver has taken them.
  std::atomic<int32_t> mFramesReady{0};
  int32_t mCapacity = kLinkBufferFrames;
  int32_t mNumChannels = 2;
  double* mBuffers[2] = {nullptr, nullptr};  // kLinkBufferFrames each, made with the table

  // The pending command, under a sequence lock: mCommandSeq is odd while a post writes the
  // pair and advances by 2 with every post; mPendingTicket is the stamp of the post not yet
  // applied, 0 for none.
  std::atomic<uint64_t> mCommandSeq{0};
  std::atomic<int32_t> mCommandId{kNoLinkCommand};
  std::atomic<double> mCommandValue{0.0};
  std::atomic<uint64_t> mPendingTicket{0};

  // [any] Posts a command, replacing one not yet applied. Never waits: a post that meets
  // another one being written gives way to it, as the two overlap and either may count as
  // the later.
  void PostCommand(int32_t id, double value);
  // [any] The pending command as one consistent unit: id kNoLinkCommand when there is none, or
  // when a post is being written right now (it is seen on a later read).
  LinkCommand ReadCommand() const;
  // [any] Clears the pending command only if it is still the one read; a post that arrived after
  // the read stays pending. Returns whether it cleared.
  bool ClearCommand(const LinkCommand& read);
};

// [any] Process-wide; created while the code loads, never freed. A channel outside the
// table gives channel 0's record. Only an instance's own calls need no check: no instance is
// made without the table.
LinkChannelRecord& LinkRecordFor(int channel);
// [any] The table, built on the first call when the code's loading did not build it; null when
// its memory cannot be had.
LinkChannelRecord* LinkChannelTableEntries();

// [any] Number of instances whose constructor claimed the table and whose destructor has not
// counted it down yet (which it does after leaving its channel).
extern std::atomic<int32_t> gLiveInstanceCount;

// [any] Advanced, from 1, after every change of a record's mSenders or mReceivers, so a reader
// that has seen the same value before finds nothing new in the counts. A change is made
// first and noted after it (release); a reader loads the version (acquire) before the counts.
extern std::atomic<uint64_t> gLinkTableVersion;
inline void NoteLinkTableChange() { gLinkTableVersion.fetch_add(1, std::memory_order_acq_rel); }

// [any] count blocks of length doubles each, contents not set; null on allocation failure.
double** AllocDoubleBlocks(int length, int count);
using DoubleBlockAllocator = double** (*)(int length, int count);
// [main] Builds the table once, taking each record's buffers from allocate, while the code
// loads; later calls do nothing. False when the table is not there.
bool InitLinkChannelTable(DoubleBlockAllocator allocate = AllocDoubleBlocks);
// [any] Copies count values to destination + offset; nothing when either pointer is null.
void CopyDoublesAt(const double* source, double* destination, int count, int offset);
