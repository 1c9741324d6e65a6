#include "engine/mevox.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <new>

#include "editor/editor_graphics.h"
#include "engine/plugin_identity.h"

namespace {
// The level displays' refresh, and the fade-in after a latency measurement.
constexpr double kDisplayIntervalMs = 1000.0;
constexpr double kFadeMs = 5000.0;

// Cleared on the first claim of a process and again whenever no instance is alive.
void ClaimLinkTable() {
  if (gLiveInstanceCount.load() == 0) {
    LinkChannelRecord* table = LinkChannelTableEntries();
    for (int i = 0; i < kLinkTableSize; ++i) {
      table[i].mSenders.store(0);
      table[i].mReceivers.store(0);
    }
    NoteLinkTableChange();
  }
  gLiveInstanceCount.fetch_add(1);
}
}  // namespace

Mevox::Mevox()
    : IPlugRTAS(kNumParams, kNumParams, kPlugChannelIO, kPlugName, "", kPlugMaker,
                kPlugVersionCode, kPlugUniqueId, kPlugMakerId, 0, false) {
  for (int i = 0; i < kLinkTableSize; ++i) {
    mHasSender[i].store(false, std::memory_order_relaxed);
    mHasReceiver[i].store(false, std::memory_order_relaxed);
  }
  ClaimLinkTable();
  mClaimed = true;
  // Held from its creation on: a failure before it is bound must still stop its thread.
  EditorGraphics* graphics = nullptr;
  try {
    mSampleRate = mRateHz;
    mBlockSize = mBlockFrames;
    QueryHostId();

    AutoAssignLink();
    JoinLinkChannel();

    if (!mDelayLine[0].Create(kMaxDelaySamples) || !mDelayLine[1].Create(kMaxDelaySamples) ||
        !mGainsDelay.Create(kMaxDelaySamples)) {
      // The factory sees the failure and destroys the instance.
      ReleaseLink();
      return;
    }
    SetLatencyDelay(mLatency);
    InitRateDependent();
    mHoldOffLength = mLatency;

    // The refresh thread starts with the graphics context and may call OnPeriodicIdle from
    // here on: everything it reads is set above.
    graphics = new EditorGraphics(this, kEditorWidth, kEditorHeight, 0);
    graphics->mBundleIdent = MEVOX_BUNDLE_IDENT;
    BindGraphics(graphics);
    SetupDataFolders(graphics);

    BuildEditorLayout();
    UpdateControlsForMode();
    mConstructed = true;
  } catch (...) {
    // Undo the claim and the join so the table's counts stay true.
    if (graphics) {
      graphics->StopRefreshThread();
      BindGraphics(nullptr);
      delete graphics;
    }
    ReleaseLink();
    throw;
  }
}

void Mevox::ReleaseLink(void (*between)(void*), void* context) {
  if (!mClaimed) return;
  mClaimed = false;
  // Leave first: a construction that then finds no instance alive clears the counts, and by
  // then this instance is out of them, so the clearing cannot undo the newcomer's join.
  if (mJoined) LeaveLinkChannel();
  mJoined = false;
  if (between) between(context);
  gLiveInstanceCount.fetch_sub(1);
}

Mevox::~Mevox() {
  // The refresh thread reads this instance's state: stop it before any of it goes away.
  StopEditorRefresh();
  // A receiver taken out leaves no sender silenced or sending impulses behind it, whether or
  // not its measurement had ended by its last block.
  ReleaseMeasurementRecord();
  // One leave and one count down, unless a failed construction gave them back already.
  ReleaseLink();
  for (DelayLine& line : mDelayLine) line.Free();
  mGainsDelay.Free();
}

void Mevox::InitMeters() {
  mPreMeter.Init(mRmsWindowMs / 1000.0, mSampleRate, mMeasureMode);
  mPostMeter.Init(mRmsWindowMs / 1000.0, mSampleRate, mMeasureMode);
  // The rule's steadiness goes by how fast the post-FX meter drains; its trusted gain stays.
  mMatchFollow.Init(mSampleRate,
                    LoudnessMeter::IntegrationTime(mRmsWindowMs / 1000.0, mMeasureMode));
}

void Mevox::InitRateDependent() {
  InitMeters();
  mDisplayInterval = static_cast<int>(kDisplayIntervalMs * 0.001 * mSampleRate);
  mDisplayCounter = 0;
  mLatencyDetector.Reset(mBlockSize);
  mFadeLength = static_cast<int>(0.001 * kFadeMs * mSampleRate);
  mFadeCounter = 0;
}

void Mevox::OnStreamReset() {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  if (mRateHz != mSampleRate || mBlockFrames != mBlockSize) {
    mBlockSize = mBlockFrames;
    mSampleRate = mRateHz;
    // The detector's reset ends a running measurement: it ends as a stop does, with nothing
    // applied, the button dark and the greys taken back.
    const bool measuring = mMeasuringLatency;
    InitRateDependent();
    if (measuring) StopLatencyMeasurement();
  }
  mHoldOffCounter = mHoldOffLength;
}

void Mevox::OnPeriodicIdle() { RefreshLinkOccupancy(); }

void Mevox::AutoAssignLink() {
  LinkChannelRecord* table = LinkChannelTableEntries();
  int s = -1, r = -1;
  for (int c = 1; c < kLinkTableSize && (s < 0 || r < 0); ++c) {
    if (s < 0 && table[c].mSenders.load() <= 0) s = c;
    if (r < 0 && table[c].mReceivers.load() <= 0) r = c;
  }
  // Never a second sender or receiver on a channel while another channel still lacks that
  // role's partner: that would take the pair's block or gains away from it.
  if (s < 0 && r < 0) {
    // Every channel holds a pair: wait unlinked and let the user choose.
    mMode = kSender;
    mLinkChannel = 0;
  } else if (s < 0 || (r > 0 && r < s)) {
    mMode = kReceiver;
    mLinkChannel = r;
  } else {
    mMode = kSender;
    mLinkChannel = s;
  }
}

void Mevox::JoinLinkChannel() {
  LinkChannelRecord& record = LinkRecordFor(mLinkChannel);
  if (mMode == kSender) {
    record.mSenders.fetch_add(1);
  } else if (mMode == kReceiver && record.mReceivers.fetch_add(1) <= 0 && mLinkChannel > 0) {
    // A command waiting on a link channel that had no receiver was meant for none that is
    // there now: the first receiver to join drops it. A post made from here on stays.
    record.ClearCommand(record.ReadCommand());
  }
  NoteLinkTableChange();
  mJoined = true;
}

void Mevox::LeaveLinkChannel() {
  LinkChannelRecord& record = LinkRecordFor(mLinkChannel);
  if (mMode == kSender) record.mSenders.fetch_sub(1);
  else if (mMode == kReceiver) record.mReceivers.fetch_sub(1);
  NoteLinkTableChange();
}

void Mevox::RefreshLinkOccupancy() {
  // One refresh at a time: a caller that finds one running leaves its request to it, and the
  // running one goes round again for every request that arrived meanwhile. So the flags
  // have one writer at a time, and the last look always follows the last change.
  if (mRefreshRequests.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  uint32_t taken = 1;
  do {
    // Nothing joined or left since the last look: the flags stand (the idle case).
    const uint64_t version = gLinkTableVersion.load(std::memory_order_acquire);
    if (version != mOccupancyVersion) {
      const LinkChannelRecord* table = LinkChannelTableEntries();
      for (int i = 0; i < kLinkTableSize; ++i) {
        mHasSender[i].store(table[i].mSenders.load(std::memory_order_relaxed) > 0,
                            std::memory_order_relaxed);
        mHasReceiver[i].store(table[i].mReceivers.load(std::memory_order_relaxed) > 0,
                              std::memory_order_relaxed);
      }
      mOccupancyVersion = version;
    }
    // The channel menu's own role follows once the layout has made it.
    SetChannelMenuRole(mChannelPopup.load(), mMode.load());
    taken = mRefreshRequests.fetch_sub(taken, std::memory_order_acq_rel) - taken;
  } while (taken != 0);
}

Mevox* CreateMevoxInstance() {
  // Created once, even when two first calls race; lives until the process exits.
  static std::recursive_mutex factoryMutex;
  std::lock_guard<std::recursive_mutex> lock(factoryMutex);
  // No instance without the table its pairing runs through.
  if (!LinkChannelTableEntries()) return nullptr;
  // Nothing may escape to the host: any failure of construction reads as no instance.
  try {
    Mevox* plug = new Mevox();
    if (!plug->Constructed()) {
      delete plug;
      return nullptr;
    }
    return plug;
  } catch (...) {
    return nullptr;
  }
}
