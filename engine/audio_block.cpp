// One audio block of either role: the sender hands its input to the link record and feeds
// the chain; the receiver meters both sides, matches and outputs A/B or delta. These are the
// steps as they are, frame by frame; the kernels that stand for them over a chunk, two frames
// a step, are in audio_block_kernels.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/audio_block_kernels.h"
#include "engine/mevox.h"

namespace {
// Stands for the pre-FX sample of a frame that has none, or none that is finite.
const double kNoPreSample = std::numeric_limits<double>::quiet_NaN();

// A delayed gain, or known where the delay held none (0.0).
inline double KnownOr(double delayed, double known) { return delayed != 0.0 ? delayed : known; }
}  // namespace

void Mevox::OnAudioBlock(double** inputs, double** outputs, int frames) {
  int numInputs = 0, numOutputs = 0;
  for (int c = 0; c < 2; ++c) {
    if (InputConnected(c)) ++numInputs;
    if (OutputConnected(c)) ++numOutputs;
  }
  ProcessLinkBlock(inputs, outputs, frames, numInputs, numOutputs);
}

void Mevox::ProcessLinkBlock(double** inputs, double** outputs, int frames, int numInputs,
                             int numOutputs) {
  if (frames <= 0) return;
  const bool stereo = numInputs == 2 && numOutputs == 2;
  double* in[2] = {inputs[0], stereo ? inputs[1] : inputs[0]};
  double* out[2] = {outputs[0], stereo ? outputs[1] : outputs[0]};
  const int channel = mLinkChannel;
  LinkChannelRecord& record = LinkRecordFor(channel);

  mDrive = 1.0;
  const bool sender = mMode == kSender;
  // The receiver may write the state while this block runs: one read decides both whether
  // the input is divided and what is output.
  int senderState = sender ? record.mLinkState.load(std::memory_order_relaxed) : 0;
  if (sender) senderState = ProcessSenderTransfer(record, senderState, in, frames, stereo);

  const bool linked = record.mFramesReady.load(std::memory_order_acquire) != 0;
  if (!sender) PushControlValue(mReceiverLed, linked ? 1.0 : 0.0);
  mPreLoudness = 0.0;
  mPostLoudness = 0.0;

  // After a stop, an impulse this instance asked for may still come out of the chain in
  // front of it, whatever its role or link is now: those frames are muted.
  const int quiet = QuietAtBlockStart(frames);
  if (sender) {
    ProcessSenderOutput(senderState, in, out, frames);
    for (int i = 0; i < quiet; ++i) out[0][i] = out[1][i] = 0.0;
  } else {
    ProcessReceiver(record, in, out, frames, linked, quiet);
  }
  QuietBlockDone(frames);

  PeriodicSection(frames, !sender && linked);
}

int Mevox::ProcessSenderTransfer(LinkChannelRecord& record, int state, double* const* in,
                                 int frames, bool stereo) {
  const int channel = mLinkChannel;
  const bool waiting = record.mFramesReady.load(std::memory_order_acquire) != 0;
  PushControlValue(mSenderLed, waiting ? 0.0 : 1.0);
  if (channel == 0) {
    PushControlValue(mSenderLed, 0.0);
    return state;
  }
  // No receiver took the last block (bypassed, gone, not running): its requests are stale.
  // The input passes, so the one impulse already asked for is the last one out.
  if (waiting) state = kLinkNormal;
  double preDivisor = 1.0, inverseDivisor = 1.0;
  mDrive = record.mDrive.load(std::memory_order_relaxed);
  if (waiting) {
    mDrive = 1.0;
  } else {
    preDivisor = FlooredGain(record.mPreGain.load(std::memory_order_relaxed));
    inverseDivisor = FlooredGain(record.mInverseGain.load(std::memory_order_relaxed));
  }
  // A division by 1.0 gives the sample itself (a signalling NaN aside, which would come out
  // quiet, and either NaN reaches the receiver as no pre-FX sample): skipped.
  if (state == kLinkNormal && (preDivisor != 1.0 || inverseDivisor != 1.0)) {
    const int numDistinct = stereo ? 2 : 1;
    for (int c = 0; c < numDistinct; ++c) {
      double* const x = in[c];
      for (int i = 0; i < frames; ++i) x[i] = (x[i] / preDivisor) / inverseDivisor;
    }
  }
  const int count = std::min(frames, kLinkBufferFrames);
  CopyDoublesAt(in[0], record.mBuffers[0], count, 0);
  CopyDoublesAt(in[1], record.mBuffers[1], count, 0);
  // What this block's frames got, for the receiver to take back: the drive and the divisions
  // only in the normal state (bypass copies the input, silence and the impulse replace it).
  const bool normal = state == kLinkNormal;
  record.mAppliedDrive.store(normal ? mDrive : 1.0, std::memory_order_relaxed);
  record.mAppliedPreGain.store(normal ? preDivisor : 1.0, std::memory_order_relaxed);
  record.mAppliedInverse.store(normal ? inverseDivisor : 1.0, std::memory_order_relaxed);
  // Publish after the buffers: the receiver reads the count before it reads them.
  record.mFramesReady.store(count, std::memory_order_release);
  return state;
}

void Mevox::ProcessSenderOutput(int state, double* const* in, double* const* out,
                                int frames) {
  const double* const l = in[0];
  const double* const r = in[1];
  double* const ol = out[0];
  double* const orr = out[1];
  const double drive = mDrive;
  // One state for the whole block. Each frame is read before it is written, as the
  // outputs may be the inputs (and channel 1 channel 0, in mono).
  switch (state) {
    case kLinkSilence:
      for (int i = 0; i < frames; ++i) ol[i] = orr[i] = 0.0;
      break;
    case kLinkImpulse:
      for (int i = 0; i < frames; ++i) ol[i] = orr[i] = i == 0 ? 1.0 : 0.0;
      break;
    case kLinkBypass:
      for (int i = 0; i < frames; ++i) {
        const double a = l[i], b = r[i];
        ol[i] = a;
        orr[i] = b;
      }
      break;
    default: DriveFrames(l, r, ol, orr, frames, drive); break;
  }
}

void Mevox::ProcessReceiver(LinkChannelRecord& record, double* const* in, double* const* out,
                            int frames, bool linked, int quiet) {
  const int channel = mLinkChannel;
  const double preGain = FlooredGain(mPreGain);
  // What went with the block in the link buffers: the gains the sender published with it, and
  // the gain difference this receiver handed on with those it applied (in its previous
  // block), read before this block hands on the next.
  FrameGains applied;
  applied.inverse = FlooredGain(record.mAppliedInverse.load(std::memory_order_relaxed));
  applied.drive = FlooredGain(record.mAppliedDrive.load(std::memory_order_relaxed));
  applied.preGain = FlooredGain(record.mAppliedPreGain.load(std::memory_order_relaxed));
  applied.gainDiff = mHandedGainDiff;
  int state = record.mLinkState.load(std::memory_order_relaxed);
  if (linked && channel > 0) state = HandOnToSender(record, preGain, frames, applied);

  const double* link[2] = {record.mBuffers[0], record.mBuffers[1]};
  if (!linked || state == kLinkBypass) {
    // The input passes, except while an impulse this instance asked for may still come: a
    // measurement that cannot go on here waits without silencing the track.
    const int silent = SilentWhileUnprocessed(frames, quiet);
    for (int i = 0; i < frames; ++i) {
      const double post[2] = {in[0][i], in[1][i]};
      out[0][i] = i < silent ? 0.0 : post[0];
      out[1][i] = i < silent ? 0.0 : post[1];
    }
    QuietUnprocessed(quiet, frames);
  } else {
    if (quiet > 0) QuietFrames(quiet);
    ProcessLinkedReceiver(link, in, out, frames, applied);
  }
  if (channel > 0) record.mFramesReady.store(0, std::memory_order_release);
}

void Mevox::ProcessLinkedReceiver(const double* const* link, double* const* in,
                                  double* const* out, int frames, const FrameGains& applied) {
  const double reference = DbToLinear(IsEbuMode(mMeasureMode) ? mRefLevelDb + kEbuDisplayOffsetDb
                                                              : mRefLevelDb);
  if (mLatencyDetector.Active() || mLatencyDetector.mDone) {
    // A measurement may end on any frame and reset the meters and the delay there: frame
    // by frame.
    for (int i = 0; i < frames; ++i) {
      double post[2] = {in[0][i], in[1][i]};
      FeedLatencyDetector(post, frames - i, frames);
      const double fade = NextFadeGain();
      double pre[2];
      const FrameGains gains = ReadPreSample(link, i, pre, applied);
      MeterKnownStep(gains);
      if (mLatencyDetector.Active()) post[0] = post[1] = pre[0] = pre[1] = 0.0;
      const bool hasPre = !std::isnan(pre[0]) && !std::isnan(pre[1]);
      const bool hasPost = std::isfinite(post[0]) && std::isfinite(post[1]);
      const bool holdOff = NextHoldOff();
      // A frame without a finite sample on either side is metered on neither, so no such
      // sample enters a meter and the ratio of the two levels stays that of the frames both
      // sides have.
      const bool metered = hasPre && hasPost;
      if (metered) MeterFrame(pre, post, holdOff, reference);
      MatchFrame(metered, mPostMeter.WindowFull());
      if (mLatencyDetector.Active()) mPreLoudness = mPostLoudness = 0.0;
      MixFrame(pre, post, hasPre, gains, fade, out, i);
    }
  } else {
    // No measurement: nothing changes the meters' set-up within the block, so each chunk
    // gathers its frames, meters them side by side, then matches and mixes them.
    for (int start = 0; start < frames;) {
      const int n = GatherReceiverChunk(link, in, start, std::min(kReceiverChunk, frames - start),
                                        applied);
      MeterKnownStep(mChunk.gains);
      MeterReceiverChunk(mChunk.metered, reference);
      MixReceiverChunk(in, out, start, n);
      start += n;
    }
  }
}

int Mevox::GatherReceiverChunk(const double* const* link, const double* const* in, int start,
                               int n, const FrameGains& applied) {
  ReceiverChunk& c = mChunk;
  // The plain chunk: no latency delay, no hold-off, and every sample on both sides finite.
  // Then each frame is metered on what the link buffers and the input hold: no copy.
  const bool wire = mLatency == 0 || (mDelayLine[0].mLength == 0 && mDelayLine[1].mLength == 0);
  if (wire && mHoldOffCounter < 2 && start + n <= kLinkBufferFrames &&
      AllFinite(link[0] + start, link[1] + start, in[0] + start, in[1] + start, n)) {
    mHoldOffCounter = 0;
    c.preSample[0] = link[0] + start;
    c.preSample[1] = link[1] + start;
    c.meterSource[0] = link[0] + start;
    c.meterSource[1] = link[1] + start;
    c.meterSource[2] = in[0] + start;
    c.meterSource[3] = in[1] + start;
    std::memset(c.flags, kChunkHasPre | kChunkMetered, static_cast<size_t>(n));
    c.gains = applied;
    c.metered = n;
    return n;
  }
  for (int ch = 0; ch < 2; ++ch) c.preSample[ch] = c.pre[ch];
  for (int ch = 0; ch < 4; ++ch) c.meterSource[ch] = c.meterIn[ch];
  int metered = 0;
  for (int j = 0; j < n; ++j) {
    const int i = start + j;
    // The chunk ends where the frames' gains change, so the meters take the known step at the
    // frame it arrives and one set of gains mixes the chunk.
    if (j > 0 && NextGains(applied) != c.gains) {
      n = j;
      break;
    }
    const double post[2] = {in[0][i], in[1][i]};
    double pre[2];
    const FrameGains gains = ReadPreSample(link, i, pre, applied);
    if (j == 0) c.gains = gains;
    c.pre[0][j] = pre[0];
    c.pre[1][j] = pre[1];
    const bool hasPre = !std::isnan(pre[0]) && !std::isnan(pre[1]);
    const bool hasPost = std::isfinite(post[0]) && std::isfinite(post[1]);
    const bool holdOff = NextHoldOff();
    // As frame by frame: a frame lacking a finite sample on either side is metered on neither.
    const bool isMetered = hasPre && hasPost;
    c.flags[j] = static_cast<unsigned char>((hasPre ? kChunkHasPre : 0) |
                                            (isMetered ? kChunkMetered : 0));
    if (!isMetered) continue;
    c.meterIn[0][metered] = holdOff ? 0.0 : pre[0];
    c.meterIn[1][metered] = holdOff ? 0.0 : pre[1];
    c.meterIn[2][metered] = holdOff ? 0.0 : post[0];
    c.meterIn[3][metered] = holdOff ? 0.0 : post[1];
    ++metered;
  }
  c.metered = metered;
  return n;
}

void Mevox::MeterReceiverChunk(int metered, double reference) {
  ReceiverChunk& c = mChunk;
  c.postCountBefore = mPostMeter.mCount;
  if (metered == 0) return;
  LoudnessMeter::ProcessPair(mPreMeter, mPostMeter, c.meterSource[0], c.meterSource[1],
                             c.meterSource[2], c.meterSource[3], c.preLevel, c.postLevel,
                             metered);
  // Per block, what frame by frame is left by the last metered frame: the held maximum
  // (max of the levels in any order) and the pre-FX ratios to the reference.
  mPreMaxLoudness = HeldMax(mPreMaxLoudness, c.preLevel, metered);
  mPreLoudness = c.preLevel[metered - 1];
  mPostLoudness = c.postLevel[metered - 1];
  mPreDiff = mPreLoudness / reference;
  mPreMaxDiff = mPreMaxLoudness / reference;
}

void Mevox::MixReceiverChunk(const double* const* in, double* const* out, int start, int n) {
  const ReceiverChunk& c = mChunk;
  ChunkMix mix;
  mix.pre[0] = c.preSample[0];
  mix.pre[1] = c.preSample[1];
  mix.post[0] = in[0] + start;
  mix.post[1] = in[1] + start;
  mix.out[0] = out[0] + start;
  mix.out[1] = out[1] + start;
  mix.flags = c.flags;
  mix.preLevel = c.preLevel;
  mix.postLevel = c.postLevel;
  mix.follow = &mMatchFollow;
  mix.n = n;
  mix.allMetered = c.metered == n;
  mix.match = mMatchMode;
  mix.window = mPostMeter.mWindowLength;
  mix.count = c.postCountBefore;
  const bool manual = mMatchMode == kMatchManual;
  mix.gainDiff = manual ? ManualDivisor(c.gains) : mGainDiff;
  mix.mute = mMuteCounter;
  mix.fadeCounter = mFadeCounter;
  mix.fadeLength = mFadeLength;
  mix.preGain = c.gains.preGain;
  mix.driveDivisor = c.gains.drive;
  mix.appliedInverse = c.gains.inverse;
  // The block's settings pick one loop, so no setting is looked at per frame.
  const bool gainStage = mMatchMode == kMatchGainStage;
  int kind = PickMixKind(mABFX, mDeltaMonitor, mMatchMode, mInverseMatch);
  const bool inverseKind = kind == kMixPostInverse || kind == kMixDeltaInverse;
  // The plain loops where one division covers the chunk and is the one the kind expects:
  // none, or, with InverseMatch, the sender's; a chunk the sender did not divide under
  // InverseMatch is matched here, as without it.
  bool divided = false;
  if (c.gains.inverse == 1.0) {
    if (kind == kMixPostInverse) kind = kMixPost;
    if (kind == kMixDeltaInverse) kind = kMixDelta;
  } else if (!inverseKind) {
    divided = true;
  }
  const bool ramp = mMuteCounter > 0 || mFadeCounter >= 2;
  RunMixChunk(kind, divided, ramp, mix);
  // The post-FX difference as the last metered frame left it.
  const int k = mix.metered;
  if (k > 0) {
    const double postLevel = c.postLevel[k - 1];
    const double q = std::max(c.preLevel[k - 1], kSilenceLevel);
    if (gainStage) mPostDiff = postLevel / q;
    else if (mMatchMode == kMatchAuto) mPostDiff = 1.0;
    else mPostDiff = std::max(postLevel, kSilenceLevel) / q / FlooredGain(mGainDiff);
  }
  // The manual match's own gain difference stays: the chunk was divided by its frames'.
  if (!manual) mGainDiff = mix.gainDiff;
  mMuteCounter = mix.mute;
  mFadeCounter = mix.fadeCounter;
}

int Mevox::HandOnToSender(LinkChannelRecord& record, double preGain, int frames,
                          const FrameGains& applied) {
  double inverse = 1.0;
  if (mLatency != 0 && mGainsDelay.FreeRuns() < 2 * DelayedGains::kRunsPerBlock) {
    // The delayed gains' runs are nearly all taken (a change every block at a small block
    // size over a long latency): the sender keeps this block's gains, or falls back to none,
    // until the runs written on have freed some. The changes come coarser; every frame still
    // goes with the gains it had.
    mDrive = applied.drive;
    preGain = applied.preGain;
    inverse = applied.inverse;
    mHandedGainDiff = applied.gainDiff;
  } else {
    mDrive = DbToLinear(mDriveFXDb);
    if (mInverseMatch != 0 && mABFX == 1) {
      // The automatic match hands on its trusted gain: its swings above it are taken at the
      // post-FX side (InverseExcess), as through a latency a little off they would come back
      // as swings of their own. It holds the drive of the frames metered last; the sender
      // applies this block's drive with the division, so the two arrive together and the
      // chain's input does not step.
      inverse = mGainDiff;
      if (mMatchMode == kMatchAuto)
        inverse = mMatchFollow.mTrusted * (FlooredGain(mDrive) / mMeteredGains.drive);
    }
    // The manual match's gain difference goes with what the sender applies next.
    mHandedGainDiff = mMatchMode == kMatchManual ? FlooredGain(mGainDiff) : 0.0;
  }
  record.mDrive.store(mDrive, std::memory_order_relaxed);
  record.mPreGain.store(preGain, std::memory_order_relaxed);
  record.mInverseGain.store(inverse, std::memory_order_relaxed);
  int state = mActive == 0 ? kLinkBypass : kLinkNormal;
  if (state != kLinkBypass) state = mLatencyDetector.TakeRequest(frames);
  QuietOnHandOn(state, frames);
  record.mLinkState.store(state, std::memory_order_relaxed);
  return state;
}

inline void Mevox::FeedLatencyDetector(const double* post, int framesLeft, int frames) {
  if (mLatencyDetector.Active()) {
    mLatencyDetector.ProcessSample(post[0], post[1]);
    if (!mLatencyDetector.Active()) mLatencyDetector.mDone = 1;
  }
  if (mLatencyDetector.mDone) FinishLatencyMeasurement(framesLeft, frames);
}

inline double Mevox::NextFadeGain() {
  const int c = mFadeCounter;
  if (c < 2) {
    mFadeCounter = 0;
    return 1.0;
  }
  mFadeCounter = c - 1;
  return 1.0 - static_cast<double>(c - 1) / mFadeLength;
}

inline FrameGains Mevox::ReadPreSample(const double* const* link, int i, double* pre,
                                       const FrameGains& applied) {
  // The link buffers hold kLinkBufferFrames: later frames of a longer block have no
  // pre-FX sample. They travel through the latency delay as kNoPreSample, so the frame
  // that lacks one is known where it meets its post-FX sample.
  pre[0] = pre[1] = kNoPreSample;
  if (i < kLinkBufferFrames)
    for (int ch = 0; ch < 2; ++ch)
      if (std::isfinite(link[ch][i])) pre[ch] = link[ch][i];
  if (mLatency == 0) return applied;
  for (int ch = 0; ch < 2; ++ch)
    if (mDelayLine[ch].mLength != 0) pre[ch] = mDelayLine[ch].ProcessSample(pre[ch]);
  // The gains go through a delay of their own beside the samples'.
  const FrameGains gains = NextGains(applied);
  mGainsDelay.Process(applied);
  return gains;
}

inline FrameGains Mevox::NextGains(const FrameGains& applied) const {
  // What ReadPreSample returns for the next frame, without moving the delays: the delayed
  // gains, and the block's own where the delays hold none yet (0.0).
  if (mLatency == 0) return applied;
  const FrameGains& delayed = mGainsDelay.Peek(applied);
  FrameGains gains;
  gains.inverse = KnownOr(delayed.inverse, applied.inverse);
  gains.drive = KnownOr(delayed.drive, applied.drive);
  gains.preGain = KnownOr(delayed.preGain, applied.preGain);
  gains.gainDiff = delayed.gainDiff;
  return gains;
}

inline double Mevox::ManualDivisor(const FrameGains& gains) const {
  return gains.gainDiff != 0.0 ? gains.gainDiff : FlooredGain(mGainDiff);
}

inline void Mevox::MeterKnownStep(const FrameGains& gains) {
  // From this frame on the sender applied other gains: both sides are divided by its two
  // divisions, and the post-FX side driven. The meters, the pre-FX maximum, the match's checks
  // and the automatic match's gain difference take that known step at once, as if every frame
  // before had had those gains, so no meter has to catch up with it.
  FrameGains& was = mMeteredGains;
  if (gains.inverse != was.inverse || gains.drive != was.drive || gains.preGain != was.preGain) {
    double pre = (was.inverse * was.preGain) / (gains.inverse * gains.preGain);
    const double drive = gains.drive / was.drive;
    // Held peaks keep the divisions both sides took: a peak scaled for a division the chain
    // took some frames before or after this one (a latency a little off) may hold it already,
    // and would hold it twice for good. Peaks of frames divided alike compare alike, and new
    // peaks take over on both sides; only the drive, which the post-FX side alone takes,
    // scales its peak.
    if (mMeasureMode == kMaxPeak) pre = 1.0;
    mPreMeter.Scale(pre);
    mPostMeter.Scale(pre * drive);
    mPreMaxLoudness *= pre;
    mMatchFollow.Scale(drive, pre);
    if (mMatchMode == kMatchAuto) mGainDiff *= drive;
  }
  was = gains;
}

inline bool Mevox::NextHoldOff() {
  const int h = mHoldOffCounter;
  mHoldOffCounter = h < 2 ? 0 : h - 1;
  return h >= 2;
}

inline void Mevox::MeterFrame(const double* pre, const double* post, bool holdOff,
                              double reference) {
  mPreLoudness = holdOff ? mPreMeter.ProcessSample(0.0, 0.0)
                         : mPreMeter.ProcessSample(pre[0], pre[1]);
  mPreMaxLoudness = std::max(mPreMaxLoudness, mPreLoudness);
  mPreDiff = mPreLoudness / reference;
  mPreMaxDiff = mPreMaxLoudness / reference;
  mPostLoudness = holdOff ? mPostMeter.ProcessSample(0.0, 0.0)
                          : mPostMeter.ProcessSample(post[0], post[1]);
}

inline void Mevox::MatchFrame(bool metered, bool windowFull) {
  if (mMatchMode == kMatchGainStage) mGainDiff = 1.0;
  if (!metered) return;
  MatchLevels(mPreLoudness, mPostLoudness, windowFull);
}

inline void Mevox::MatchLevels(double preLevel, double postLevel, bool windowFull) {
  const double p = std::max(postLevel, kSilenceLevel);
  const double q = std::max(preLevel, kSilenceLevel);
  switch (mMatchMode) {
    case kMatchGainStage:
      mPostDiff = postLevel / q;
      break;
    case kMatchAuto:
      // Until the window is full again the gain holds, whatever cleared the meters.
      mMatchFollow.Step(preLevel, postLevel, windowFull, &mGainDiff);
      mPostDiff = 1.0;
      break;
    default:
      mPostDiff = p / q / FlooredGain(mGainDiff);
      break;
  }
}

inline void Mevox::MixFrame(const double* pre, const double* post, bool hasPre,
                            const FrameGains& gains, double fade, double* const* out, int i) {
  const bool muted = mMuteCounter > 0;
  if (muted) --mMuteCounter;
  ChunkMix m;
  m.preGain = gains.preGain;
  m.driveDivisor = gains.drive;
  const double applied = gains.inverse;
  const double gainDivisor =
      mMatchMode == kMatchManual ? ManualDivisor(gains) : FlooredGain(mGainDiff);
  const double excess =
      mMatchMode == kMatchAuto ? InverseExcess(mGainDiff, mMatchFollow.mTrusted, applied) : 1.0;
  double o[2];
  WithMixKind(PickMixKind(mABFX, mDeltaMonitor, mMatchMode, mInverseMatch), [&](auto k) {
    for (int ch = 0; ch < 2; ++ch)
      o[ch] = MixSample<decltype(k)::value, true>(pre[ch], post[ch], hasPre, gainDivisor,
                                                  applied, excess, m);
  });
  for (int ch = 0; ch < 2; ++ch) {
    // Bypassed and unlinked frames pass the input as it is; a processed frame never puts
    // out a sample that is not finite, whatever reached it.
    const double v = muted ? 0.0 : o[ch] * fade;
    out[ch][i] = std::isfinite(v) ? v : 0.0;
  }
}

void Mevox::FinishLatencyMeasurement(int framesLeft, int frames) {
  mLatencyDetector.Cancel();
  // No impulse came back (a chain that silences it, a sender elsewhere): nothing was
  // measured, so the latency stays as it was.
  const bool found = mLatencyDetector.mFound != 0;
  if (found) {
    mLatency = mLatencyDetector.mResult;
    SetLatencyDelay(mLatency);
    PushParamToControls(kLatency, mLatency);
    SetParamThroughControl(kLatency, mLatencyControl, mLatency);
  }
  PushControlValue(mLatencyButton, 0.0);
  mMeasuringLatency = false;
  ClearMeters();
  GrayControlsDuringMeasurement(false);
  // Last, as the Latency change above may restart the hold-off.
  QuietAtMeasurementEnd(found, framesLeft, frames);
}

void Mevox::SetLatencyDelay(int latency) {
  for (DelayLine& line : mDelayLine) line.SetLength(latency);
  mGainsDelay.SetLength(latency);
}

void Mevox::ClearMeters() {
  mPreMeter.Clear();
  mPostMeter.Clear();
  mPreMaxLoudness = 0.0;
}
