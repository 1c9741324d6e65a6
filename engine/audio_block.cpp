// One audio block of either role: the sender hands its input to the link record and feeds
// the chain; the receiver meters both sides, matches and outputs A/B or delta.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/mevox.h"

namespace {
// A gain that divides or multiplies audio never goes below the parameters' -144 dB floor,
// so the output stays finite and continuous with the neighbouring settings. The sender and
// the receiver apply the same floored value, so what one divides the other takes back.
// A gain that is not a number counts as unity, never as the floor's largest boost.
inline double FlooredGain(double gain) {
  if (std::isnan(gain)) return 1.0;
  return gain > kMinLinear ? gain : kMinLinear;
}

// Stands for the pre-FX sample of a frame that has none, or none that is finite.
const double kNoPreSample = std::numeric_limits<double>::quiet_NaN();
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
  const int senderState = sender ? record.mLinkState.load(std::memory_order_relaxed) : 0;
  if (sender) ProcessSenderTransfer(record, senderState, in, frames, stereo);

  const bool linked = record.mFramesReady.load(std::memory_order_acquire) != 0;
  if (!sender) PushControlValue(mReceiverLed, linked ? 1.0 : 0.0);
  mPreLoudness = 0.0;
  mPostLoudness = 0.0;

  if (sender) ProcessSenderOutput(senderState, in, out, frames);
  else ProcessReceiver(record, in, out, frames, linked);

  PeriodicSection(frames, !sender && linked);
}

void Mevox::ProcessSenderTransfer(LinkChannelRecord& record, int state, double* const* in,
                                  int frames, bool stereo) {
  const int channel = mLinkChannel;
  const bool waiting = record.mFramesReady.load(std::memory_order_acquire) != 0;
  PushControlValue(mSenderLed, waiting ? 0.0 : 1.0);
  if (channel == 0) {
    PushControlValue(mSenderLed, 0.0);
    return;
  }
  double preDivisor = 1.0, inverseDivisor = 1.0;
  mDrive = record.mDrive.load(std::memory_order_relaxed);
  if (waiting) {
    mDrive = 1.0;
  } else {
    preDivisor = FlooredGain(record.mPreGain.load(std::memory_order_relaxed));
    inverseDivisor = FlooredGain(record.mInverseGain.load(std::memory_order_relaxed));
  }
  if (state == kLinkNormal) {
    const int numDistinct = stereo ? 2 : 1;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < numDistinct; ++c) in[c][i] = (in[c][i] / preDivisor) / inverseDivisor;
  }
  const int count = std::min(frames, kLinkBufferFrames);
  CopyDoublesAt(in[0], record.mBuffers[0], count, 0);
  CopyDoublesAt(in[1], record.mBuffers[1], count, 0);
  // Publish after the buffers: the receiver reads the count before it reads them.
  record.mFramesReady.store(count, std::memory_order_release);
}

void Mevox::ProcessSenderOutput(int state, double* const* in, double* const* out,
                                int frames) {
  for (int i = 0; i < frames; ++i) {
    const double l = in[0][i], r = in[1][i];
    double ol = 0.0, orr = 0.0;
    switch (state) {
      case kLinkNormal: ol = l * mDrive; orr = r * mDrive; break;
      case kLinkSilence: break;
      case kLinkImpulse: ol = orr = i == 0 ? 1.0 : 0.0; break;
      case kLinkBypass: ol = l; orr = r; break;
      default: ol = l * mDrive; orr = r * mDrive; break;
    }
    out[0][i] = ol;
    out[1][i] = orr;
  }
}

void Mevox::ProcessReceiver(LinkChannelRecord& record, double* const* in, double* const* out,
                            int frames, bool linked) {
  const int channel = mLinkChannel;
  const double preGain = FlooredGain(mPreGain);
  // The inverse gain the sender divided the block in the link buffers by: the one this
  // receiver handed on in its previous block, read before this block hands on the next.
  const double appliedInverse = FlooredGain(record.mInverseGain.load(std::memory_order_relaxed));
  int state = record.mLinkState.load(std::memory_order_relaxed);
  if (linked && channel > 0) state = HandOnToSender(record, preGain, frames);

  const double* link[2] = {record.mBuffers[0], record.mBuffers[1]};
  const double reference = DbToLinear(IsEbuMode(mMeasureMode) ? mRefLevelDb + kEbuDisplayOffsetDb
                                                              : mRefLevelDb);
  for (int i = 0; i < frames; ++i) {
    double post[2] = {in[0][i], in[1][i]};
    if (!linked || state == kLinkBypass) {
      out[0][i] = post[0];
      out[1][i] = post[1];
      continue;
    }
    FeedLatencyDetector(post, frames - i, frames);
    const double fade = NextFadeGain();
    double pre[2];
    ReadPreSample(link, i, pre);
    if (mLatencyDetector.mActive) post[0] = post[1] = pre[0] = pre[1] = 0.0;
    const bool hasPre = !std::isnan(pre[0]) && !std::isnan(pre[1]);
    const bool hasPost = std::isfinite(post[0]) && std::isfinite(post[1]);
    const bool holdOff = NextHoldOff();
    // A frame without a finite sample on either side is metered on neither, so no such
    // sample enters a meter and the ratio of the two levels stays that of the frames both
    // sides have.
    const bool metered = hasPre && hasPost;
    if (metered) MeterFrame(pre, post, holdOff, reference);
    MatchFrame(metered);
    if (mLatencyDetector.mActive) mPreLoudness = mPostLoudness = 0.0;
    MixFrame(pre, post, hasPre, preGain, appliedInverse, fade, out, i);
  }
  if (channel > 0) record.mFramesReady.store(0, std::memory_order_release);
}

int Mevox::HandOnToSender(LinkChannelRecord& record, double preGain, int frames) {
  mDrive = DbToLinear(mDriveFXDb);
  record.mDrive.store(mDrive, std::memory_order_relaxed);
  record.mPreGain.store(preGain, std::memory_order_relaxed);
  record.mInverseGain.store(mInverseMatch != 0 && mABFX == 1 ? mGainDiff : 1.0,
                            std::memory_order_relaxed);
  int state = mActive == 0 ? kLinkBypass : kLinkNormal;
  if (state != kLinkBypass) {
    state = mLatencyDetector.TakeRequest();
    if (mWithdrawPending && !mLatencyDetector.mActive) {
      // The sender learns of the stop only from this block on: what it sent before
      // comes through this block and the latency, muted and kept from the meters.
      mWithdrawPending = false;
      const int passFrames = frames + mLatency;
      mMuteCounter = std::max(mMuteCounter, passFrames);
      mHoldOffCounter = std::max(mHoldOffCounter, passFrames + 1);
    }
  }
  record.mLinkState.store(state, std::memory_order_relaxed);
  return state;
}

inline void Mevox::FeedLatencyDetector(const double* post, int framesLeft, int frames) {
  if (mLatencyDetector.mActive) {
    mLatencyDetector.ProcessSample(post[0], post[1]);
    if (!mLatencyDetector.mActive) mLatencyDetector.mDone = 1;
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

inline void Mevox::ReadPreSample(const double* const* link, int i, double* pre) {
  // The link buffers hold kLinkBufferFrames: later frames of a longer block have no
  // pre-FX sample. They travel through the latency delay as kNoPreSample, so the frame
  // that lacks one is known where it meets its post-FX sample.
  pre[0] = pre[1] = kNoPreSample;
  if (i < kLinkBufferFrames)
    for (int ch = 0; ch < 2; ++ch)
      if (std::isfinite(link[ch][i])) pre[ch] = link[ch][i];
  if (mLatency != 0)
    for (int ch = 0; ch < 2; ++ch)
      if (mDelayLine[ch].mLength != 0) pre[ch] = mDelayLine[ch].ProcessSample(pre[ch]);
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

inline void Mevox::MatchFrame(bool metered) {
  if (mMatchMode == kMatchGainStage) mGainDiff = 1.0;
  if (!metered) return;
  const double p = std::max(mPostLoudness, kSilenceLevel);
  const double q = std::max(mPreLoudness, kSilenceLevel);
  switch (mMatchMode) {
    case kMatchGainStage:
      mPostDiff = mPostLoudness / q;
      break;
    case kMatchAuto:
      if (!mPostMeter.WindowFull()) {
        mGainDiff = 1.0;
      } else {
        // A ratio that is not finite never becomes the gain: the last one stays.
        const double ratio = p / q;
        if (std::isfinite(ratio)) mGainDiff = ratio;
      }
      mPostDiff = 1.0;
      break;
    default:
      mPostDiff = p / q / FlooredGain(mGainDiff);
      break;
  }
}

inline void Mevox::MixFrame(const double* pre, const double* post, bool hasPre, double preGain,
                            double appliedInverse, double fade, double* const* out, int i) {
  const bool muted = mMuteCounter > 0;
  if (muted) --mMuteCounter;
  const bool gainStage = mMatchMode == kMatchGainStage;
  const bool inverse = !gainStage && mInverseMatch != 0;
  for (int ch = 0; ch < 2; ++ch) {
    double o;
    const double preOut = gainStage ? pre[ch] * preGain : pre[ch];
    if (!hasPre && (mABFX == 0 || mDeltaMonitor == 1)) {
      // Nothing to play on the pre-FX side or to compare with: silence.
      o = 0.0;
    } else if (mABFX == 0) {
      o = preOut;
    } else {
      double qv;
      if (gainStage) qv = post[ch] / FlooredGain(mDrive) * preGain;
      else if (!inverse) qv = post[ch] / FlooredGain(mGainDiff);
      else qv = post[ch];
      // Like with like: with InverseMatch the post-FX side is matched by the sender's
      // division, so the pre-FX side takes that division back out before the two meet.
      if (mDeltaMonitor == 1) o = (inverse ? pre[ch] * appliedInverse : preOut) - qv;
      else o = qv;
    }
    // Bypassed and unlinked frames pass the input as it is; a processed frame never puts
    // out a sample that is not finite, whatever reached it.
    const double v = muted ? 0.0 : o * fade;
    out[ch][i] = std::isfinite(v) ? v : 0.0;
  }
}

void Mevox::FinishLatencyMeasurement(int framesLeft, int frames) {
  mLatencyDetector.Cancel();
  mLatency = mLatencyDetector.mResult;
  for (DelayLine& line : mDelayLine) line.SetLength(mLatency);
  PushParamToControls(kLatency, mLatency);
  SetParamThroughControl(kLatency, mLatencyControl, mLatency);
  PushControlValue(mLatencyButton, 0.0);
  mMeasuringLatency = false;
  ClearMeters();
  mFadeCounter = mFadeLength;
  GrayControlsDuringMeasurement(false);
  // The impulse is on this frame, and the sender still sends its next block silent (it
  // learns of the end only from this receiver's next block): the meters take silence
  // until that block has come through the chain. Armed last, as the Latency change above
  // may restart the hold-off.
  const int silentFrames = framesLeft + std::max(frames, mBlockSize) + mLatencyDetector.mResult;
  mHoldOffCounter = std::max(mHoldOffCounter, silentFrames + 1);
}

void Mevox::ClearMeters() {
  mPreMeter.Clear();
  mPostMeter.Clear();
  mPreMaxLoudness = 0.0;
}
