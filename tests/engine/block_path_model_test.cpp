// The sender's and the receiver's block paths against a compact model of their steps, run
// one frame at a time: over a table of settings and block sizes, the chain's input, the
// receiver's output and the state a block leaves must agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "support/mevox_internals.h"
#include "support/test_host.h"

namespace {

double Floored(double gain) {
  if (std::isnan(gain)) return 1.0;
  return gain > kMinLinear ? gain : kMinLinear;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The pair's steps, frame by frame, on a record and a receiver state of its own. The
// settings are read from the real receiver at each block, as its parameter hook left them.
struct PairModel {
  // The link record: what the receiver hands on, and what the sender applied.
  int state = kLinkNormal;
  double drive = 1.0, preGain = 1.0, inverse = 1.0;
  double appliedDrive = 1.0, appliedPreGain = 1.0, appliedInverse = 1.0;
  int framesReady = 0;
  std::vector<double> link[2];
  // The receiver.
  LoudnessMeter preMeter, postMeter;
  std::vector<double> delay[2];
  // Per frame beside the samples: inverse, drive, pre-FX gain, handed gain difference.
  std::vector<double> delayedGains[4];
  int pos = 0;
  double gainDiff = 1.0, preLevel = 0.0, postLevel = 0.0, preMax = 0.0, postDiff = 0.0;
  MatchFollow follow;
  FrameGains metered;
  double handedGainDiff = 0.0;
  int fade = 0, fadeLength = 1, holdOff = 0, mute = 0;

  // Takes what a parameter change may have set; with everything, also the record and the
  // delay (after a stretch the model did not run).
  void Sync(Mevox& r, bool everything) {
    MevoxInternals x = Internals(r);
    preMeter = x.mPreMeter;
    postMeter = x.mPostMeter;
    gainDiff = x.mGainDiff;
    follow = x.mMatchFollow;
    metered = x.mMeteredGains;
    handedGainDiff = x.mHandedGainDiff;
    preMax = x.mPreMaxLoudness;
    fade = x.mFadeCounter;
    fadeLength = x.mFadeLength;
    holdOff = x.mHoldOffCounter;
    mute = x.mMuteCounter;
    if (!everything) return;
    const LinkChannelRecord& rec = LinkRecordFor(r.LinkChannel());
    state = rec.mLinkState.load();
    drive = rec.mDrive.load();
    preGain = rec.mPreGain.load();
    inverse = rec.mInverseGain.load();
    appliedDrive = rec.mAppliedDrive.load();
    appliedPreGain = rec.mAppliedPreGain.load();
    appliedInverse = rec.mAppliedInverse.load();
    framesReady = rec.mFramesReady.load();
    for (int ch = 0; ch < 2; ++ch) {
      link[ch].assign(rec.mBuffers[ch], rec.mBuffers[ch] + kLinkBufferFrames);
      delay[ch].assign(x.mDelayLine[ch].mBuffer.get(),
                       x.mDelayLine[ch].mBuffer.get() + kMaxDelaySamples);
    }
    for (auto& line : delayedGains) line.resize(kMaxDelaySamples);
    for (size_t s = 0; s < kMaxDelaySamples; ++s) {
      const FrameGains& g = x.mGainsDelay.At(static_cast<int>(s));
      delayedGains[0][s] = g.inverse;
      delayedGains[1][s] = g.drive;
      delayedGains[2][s] = g.preGain;
      delayedGains[3][s] = g.gainDiff;
    }
    pos = x.mDelayLine[0].mPos;
  }

  // in: the sender's input per channel (mono: both the one); out: what feeds the chain.
  void Sender(const std::vector<double>* in, std::vector<double>* out, int n) {
    const bool waiting = framesReady != 0;
    const double d = waiting ? 1.0 : drive;
    const double pd = waiting ? 1.0 : Floored(preGain), id = waiting ? 1.0 : Floored(inverse);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n; ++i) {
        const double x = in[ch][i];
        const double divided = state == kLinkNormal ? (x / pd) / id : x;
        if (i < kLinkBufferFrames) link[ch][static_cast<size_t>(i)] = divided;
        double o = divided * d;
        if (!std::isfinite(o)) o = 0.0;  // dropped, not fed to the chain
        if (state == kLinkSilence) o = 0.0;
        if (state == kLinkImpulse) o = i == 0 ? 1.0 : 0.0;
        if (state == kLinkBypass) o = x;
        out[ch][static_cast<size_t>(i)] = o;
      }
    }
    const bool normal = state == kLinkNormal;
    appliedDrive = normal ? d : 1.0;
    appliedPreGain = normal ? pd : 1.0;
    appliedInverse = normal ? id : 1.0;
    framesReady = std::min(n, kLinkBufferFrames);
  }

  // in: the receiver's input per channel; out: its output (mono: channel 1's result).
  void Receiver(Mevox& r, const std::vector<double>* in, std::vector<double>* out, int n) {
    MevoxInternals x = Internals(r);
    const bool linked = framesReady != 0;
    const int match = x.mMatchMode;
    const double block[4] = {Floored(appliedInverse), Floored(appliedDrive),
                             Floored(appliedPreGain), handedGainDiff};
    preLevel = postLevel = 0.0;
    if (linked) {
      drive = DbToLinear(x.mDriveFXDb);
      preGain = Floored(x.mPreGain);
      inverse = 1.0;
      if (x.mInverseMatch != 0 && x.mABFX == 1) {
        inverse = gainDiff;
        if (match == kMatchAuto) inverse = follow.mTrusted * (Floored(drive) / metered.drive);
      }
      handedGainDiff = match == kMatchManual ? Floored(gainDiff) : 0.0;
      state = x.mActive == 0 ? kLinkBypass : kLinkNormal;
    }
    const bool gainStage = match == kMatchGainStage;
    const bool inverseMatch = !gainStage && x.mInverseMatch != 0;
    const int length = x.mLatency != 0 ? x.mDelayLine[0].mLength : 0;
    for (int i = 0; i < n; ++i) {
      const double post[2] = {in[0][static_cast<size_t>(i)], in[1][static_cast<size_t>(i)]};
      if (!linked || state == kLinkBypass) {
        for (int ch = 0; ch < 2; ++ch) out[ch][static_cast<size_t>(i)] = post[ch];
        continue;
      }
      double g = 1.0;
      if (fade < 2) {
        fade = 0;
      } else {
        --fade;
        g = 1.0 - static_cast<double>(fade) / fadeLength;
      }
      double pre[2];
      for (int ch = 0; ch < 2; ++ch) {
        const double l = i < kLinkBufferFrames ? link[ch][static_cast<size_t>(i)] : NAN;
        pre[ch] = std::isfinite(l) ? l : std::numeric_limits<double>::quiet_NaN();
      }
      double gains[4] = {block[0], block[1], block[2], block[3]};
      if (length != 0) {
        const size_t p = static_cast<size_t>(pos);
        for (int k = 0; k < 4; ++k) {
          const double delayed = delayedGains[k][p];
          delayedGains[k][p] = block[k];
          // None written yet: the block's own (the gain difference's 0.0 means none anyway).
          gains[k] = delayed != 0.0 || k == 3 ? delayed : block[k];
        }
        for (int ch = 0; ch < 2; ++ch) std::swap(pre[ch], delay[ch][p]);
        if (++pos >= length) pos = 0;
      }
      const double a = gains[0], dd = gains[1], pg = gains[2];
      if (a != metered.inverse || dd != metered.drive || pg != metered.preGain) {
        // The gains changed: the meters take the known step.
        const double k =
            x.mMeasureMode == kMaxPeak ? 1.0 : (metered.inverse * metered.preGain) / (a * pg);
        const double dr = dd / metered.drive;
        preMeter.Scale(k);
        postMeter.Scale(k * dr);
        preMax *= k;
        follow.Scale(dr, k);
        if (match == kMatchAuto) gainDiff *= dr;
      }
      metered.inverse = a;
      metered.drive = dd;
      metered.preGain = pg;
      metered.gainDiff = gains[3];
      const bool hasPre = !std::isnan(pre[0]) && !std::isnan(pre[1]);
      const bool meteredFrame = hasPre && std::isfinite(post[0]) && std::isfinite(post[1]);
      const bool silent = holdOff >= 2;
      holdOff = holdOff < 2 ? 0 : holdOff - 1;
      if (gainStage) gainDiff = 1.0;
      if (meteredFrame) {
        preLevel = silent ? preMeter.ProcessSample(0.0, 0.0) : preMeter.ProcessSample(pre[0], pre[1]);
        preMax = std::max(preMax, preLevel);
        postLevel = silent ? postMeter.ProcessSample(0.0, 0.0)
                           : postMeter.ProcessSample(post[0], post[1]);
        const double p = std::max(postLevel, kSilenceLevel), q = std::max(preLevel, kSilenceLevel);
        if (gainStage) {
          postDiff = postLevel / q;
        } else if (match == kMatchAuto) {
          follow.Step(preLevel, postLevel, postMeter.WindowFull(), &gainDiff);
          postDiff = 1.0;
        } else {
          postDiff = p / q / Floored(gainDiff);
        }
      }
      const bool muted = mute > 0;
      if (muted) --mute;
      // The manual match divides by the gain difference that went with the frame.
      const double gd = match == kMatchManual && gains[3] != 0.0 ? gains[3] : Floored(gainDiff);
      // InverseMatch: the sender divides by the trusted gain, the rest of the automatic
      // match's gain difference divides here.
      const double excess =
          match == kMatchAuto
              ? std::max(1.0, Floored(gainDiff) / std::min(gains[0], Floored(follow.mTrusted)))
              : 1.0;
      for (int ch = 0; ch < 2; ++ch) {
        // Both sides at the level the samples have without the sender's division a.
        const double preSide = gainStage ? pre[ch] * pg * a : pre[ch] * a;
        const double postSide = gainStage      ? post[ch] / dd * pg * a
                                : inverseMatch ? (a == 1.0 ? post[ch] / gd : post[ch] / excess)
                                               : post[ch] / gd * a;
        double o;
        if (x.mABFX == 0) o = hasPre ? preSide : 0.0;
        else if (x.mDeltaMonitor == 1) o = hasPre ? preSide - postSide : 0.0;
        else o = postSide;
        const double v = muted ? 0.0 : o * g;
        out[ch][static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0;
      }
    }
    framesReady = 0;
  }
};

struct Scenario {
  const char* what;
  int channels;
  bool shared;  // each instance's input and output are one buffer
  int measure, match, ab, delta, inverse;
  double driveDb, gainDiffDb, preGainDb, chainDb;
  int latency;   // also the chain's delay
  int start;     // 0, or: 1 fade-in under way, 2 stream reset, 3 after a measurement
  bool bad;      // NaN and infinite samples on both sides
  bool toggle;   // A/B and InverseMatch flipped halfway
  // A parameter set halfway, when not -1: only one of the gains that go with the frames
  // changes, and it arrives inside a chunk, which must end there.
  int changeParam = -1;
  double changeValue = 0.0;
};

const Scenario kScenarios[] = {
    {"auto RMS, post, unity chain", 2, false, kRmsSummed, kMatchAuto, 1, 0, 0, 0, 0, 0, 0, 0, 0, false, false},
    {"auto EBU ML, post, latency", 2, true, kEbuR128ML, kMatchAuto, 1, 0, 0, 0, 0, 0, 6, 300, 0, false, false},
    {"auto RMS averaged, inverse, toggles", 2, true, kRmsAveraged, kMatchAuto, 1, 0, 1, 0, 0, 0, 4.5, 37, 0, false, true},
    {"manual delta inverse, toggles", 2, false, kRmsSummed, kMatchManual, 1, 1, 1, 0, 4.5, 0, 4.5, 37, 0, false, true},
    {"manual pre, toggles", 1, true, kMaxPeak, kMatchManual, 0, 0, 1, 0, 6, 0, 6, 0, 0, false, true},
    {"gain stage post, drive, mono", 1, true, kRmsSummed, kMatchGainStage, 1, 0, 0, 6, 0, 3, 0, 0, 0, false, false},
    {"gain stage delta, latency", 2, true, kVU, kMatchGainStage, 1, 1, 1, 6, 0, 3, 0, 129, 0, false, true},
    {"gain stage pre", 2, false, kEbuR128SL, kMatchGainStage, 0, 0, 0, -3, 0, 3, 2, 0, 0, false, false},
    {"auto VU delta", 1, false, kVU, kMatchAuto, 1, 1, 0, 0, 0, 0, -6, 0, 0, false, false},
    {"auto inverse, falling, latency", 2, false, kEbuR128ML, kMatchAuto, 1, 0, 1, 0, 0, 0, -9, 300, 0, false, false},
    {"auto, a chain that mutes", 2, true, kRmsSummed, kMatchAuto, 1, 0, 0, 0, 0, 0, -50, 0, 0, false, false},
    {"manual post fading in", 1, false, kRmsSummed, kMatchManual, 1, 0, 0, 0, 6, 0, 6, 0, 1, false, false},
    {"auto, fading in, latency", 2, true, kEbuR128ML, kMatchAuto, 1, 1, 1, 0, 0, 0, 6, 300, 1, false, true},
    {"hold-off after a stream reset", 2, false, kRmsSummed, kMatchAuto, 1, 0, 0, 0, 0, 0, 6, 500, 2, false, false},
    {"hold-off after a measurement", 2, true, kRmsSummed, kMatchAuto, 1, 0, 0, 0, 0, 0, 6, 300, 3, false, false},
    {"NaN and infinity, auto", 2, true, kRmsSummed, kMatchAuto, 1, 0, 1, 0, 0, 0, 6, 100, 0, true, true},
    {"NaN and infinity, mono delta", 1, true, kEbuR128ML, kMatchManual, 1, 1, 0, 0, 6, 0, 6, 0, 0, true, false},
    {"manual, the gain difference changes, latency", 2, false, kRmsSummed, kMatchManual, 1, 0, 0, 0, 4.5, 0, 4.5, 300, 0, false, false, kGainDiffStore, -3.0},
    {"gain stage, the pre-FX gain changes, latency", 2, false, kRmsSummed, kMatchGainStage, 1, 0, 0, 0, 0, 3, 0, 300, 0, false, false, kPreGainDiffStore, 9.0},
};

// Reproducible noise in [-0.5, 0.5).
double Noise(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return static_cast<double>(*s >> 8) / 16777216.0 - 0.5;
}

void RunScenario(const Scenario& c, int block) {
  MevoxPtr sender = MakeInstance(block, c.channels);
  MevoxPtr receiver = MakeInstance(block, c.channels);
  // A block longer than the wrapper hands over goes to the hooks whole, as told.
  const bool pastTheWrapper = block > kWrapperMaxFramesPerCall;
  if (pastTheWrapper) {
    SetUpPastTheWrapper(*sender, block, c.channels, 48000.0);
    SetUpPastTheWrapper(*receiver, block, c.channels, 48000.0);
  }
  ASSERT_EQ(receiver->Mode(), kReceiver);
  ASSERT_EQ(receiver->LinkChannel(), sender->LinkChannel());
  Mevox& r = *receiver;
  Automate(r, kRMS_Mode, c.measure);
  Automate(r, kRMS_Window, 10);
  Automate(r, kLevelMatch, c.match);
  Automate(r, kABFX, c.ab);
  Automate(r, kDeltaMonitor, c.delta);
  Automate(r, kInverseMatch, c.inverse);
  Automate(r, kDriveFX, c.driveDb);
  Automate(r, kGainDiffStore, c.gainDiffDb);
  Automate(r, kPreGainDiffStore, c.preGainDb);
  Automate(r, kLatency, c.latency);

  const int channels = c.channels;
  const double chainGain = DbToLinear(c.chainDb);
  std::vector<double> chainDelay[2] = {std::vector<double>(static_cast<size_t>(c.latency) + 1, 0.0),
                                       std::vector<double>(static_cast<size_t>(c.latency) + 1, 0.0)};
  size_t chainPos = 0;
  uint32_t seed = 7;
  int64_t frame = 0;
  std::vector<double> sIn[2], sOut[2], rIn[2], rOut[2], mIn[2], mChain[2], mRIn[2], mOut[2];
  for (int ch = 0; ch < 2; ++ch)
    for (auto* v : {&sIn[ch], &sOut[ch], &rIn[ch], &rOut[ch], &mIn[ch], &mChain[ch], &mRIn[ch], &mOut[ch]})
      v->assign(static_cast<size_t>(block), 0.0);

  // One block of the real pair, and of the model unless it only watches.
  PairModel model;
  auto render = [&](bool compare) {
    const size_t n = static_cast<size_t>(block);
    for (size_t i = 0; i < n; ++i, ++frame) {
      for (int ch = 0; ch < channels; ++ch) sIn[ch][i] = Noise(&seed) * (ch == 0 ? 0.4 : 0.2);
      if (c.bad && frame % 997 == 500) sIn[frame % 2][i] = frame % 3 ? NAN : HUGE_VAL;
    }
    for (int ch = 0; ch < 2; ++ch) mIn[ch] = sIn[channels == 2 ? ch : 0];
    double* sInputs[2] = {sIn[0].data(), sIn[1].data()};
    double* sOutputs[2] = {sOut[0].data(), sOut[1].data()};
    sender->OnAudioBlock(sInputs, c.shared ? sInputs : sOutputs, block);
    const std::vector<double>* sResult = c.shared ? sIn : sOut;
    if (compare) {
      model.Sender(mIn, mChain, block);
      for (int ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < n; ++i)
          ASSERT_TRUE(SameBits(sResult[ch][i], mChain[ch][i])) << "sender ch " << ch << " frame " << i;
    }
    // The chain: a gain, then the delay.
    for (size_t i = 0; i < n; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        chainDelay[ch][chainPos] = sResult[ch][i] * chainGain;
        rIn[ch][i] = chainDelay[ch][(chainPos + 1) % chainDelay[ch].size()];
      }
      chainPos = (chainPos + 1) % chainDelay[0].size();
      if (c.bad && (frame - static_cast<int64_t>(n) + static_cast<int64_t>(i)) % 1499 == 700)
        rIn[0][i] = i % 2 ? -HUGE_VAL : NAN;
    }
    for (int ch = 0; ch < 2; ++ch) mRIn[ch] = rIn[channels == 2 ? ch : 0];
    double* rInputs[2] = {rIn[0].data(), rIn[1].data()};
    double* rOutputs[2] = {rOut[0].data(), rOut[1].data()};
    const int countBefore = Internals(r).mDisplayCounter;
    r.OnAudioBlock(rInputs, c.shared ? rInputs : rOutputs, block);
    // The periodic section ran: in automatic match it rounds the gain difference through
    // its parameter, which is not the block path's doing.
    const bool periodic = Internals(r).mDisplayCounter != countBefore + block;
    if (!compare) return;
    model.Receiver(r, mRIn, mOut, block);
    const std::vector<double>* rResult = c.shared ? rIn : rOut;
    // Mono: the one buffer keeps channel 1's result.
    for (int ch = 0; ch < channels; ++ch)
      for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(SameBits(rResult[ch][i], mOut[channels == 2 ? ch : 1][i]))
            << "receiver ch " << ch << " frame " << i << ": " << rResult[ch][i] << " vs "
            << mOut[channels == 2 ? ch : 1][i];
    MevoxInternals x = Internals(r);
    if (periodic) model.gainDiff = x.mGainDiff;
    ASSERT_TRUE(SameBits(x.mGainDiff, model.gainDiff));
    ASSERT_EQ(x.mMatchFollow.mFrames, model.follow.mFrames);
    ASSERT_TRUE(SameBits(x.mMatchFollow.mTrusted, model.follow.mTrusted));
    ASSERT_TRUE(SameBits(x.mMatchFollow.mGain, model.follow.mGain));
    ASSERT_TRUE(SameBits(x.mMatchFollow.mPMin, model.follow.mPMin));
    ASSERT_TRUE(SameBits(x.mMatchFollow.mQMax, model.follow.mQMax));
    ASSERT_TRUE(SameBits(x.mPreLoudness, model.preLevel));
    ASSERT_TRUE(SameBits(x.mPostLoudness, model.postLevel));
    ASSERT_TRUE(SameBits(x.mPreMaxLoudness, model.preMax));
    ASSERT_TRUE(SameBits(x.mPostDiff, model.postDiff));
    ASSERT_EQ(x.mFadeCounter, model.fade);
    ASSERT_EQ(x.mHoldOffCounter, model.holdOff);
    ASSERT_EQ(LinkRecordFor(r.LinkChannel()).mInverseGain.load(), model.inverse);
  };

  if (c.start == 3) {
    // A measurement of the chain first; the model takes over where it ended.
    for (int i = 0; i < 4 || frame < 2048; ++i) render(false);
    r.OnParameterChange(kActionMeasureLatency);
    ASSERT_TRUE(r.MeasuringLatency());
    for (int64_t limit = frame + 30 * 48000; r.MeasuringLatency() && frame < limit;) render(false);
    ASSERT_FALSE(r.MeasuringLatency());
    ASSERT_EQ(r.Latency(), c.latency);
    ASSERT_GE(Internals(r).mHoldOffCounter, 2);
  }
  if (c.start == 2) {
    // The same format: re-arms the hold-off.
    if (pastTheWrapper) {
      std::lock_guard<std::recursive_mutex> lock(r.mStateLock);
      r.OnStreamReset();
    } else {
      r.WrapperSetUp(block, channels, channels, 48000.0);
    }
    ASSERT_EQ(Internals(r).mHoldOffCounter, c.latency);
  }
  if (c.start == 1) Internals(r).mFadeCounter = 5000;
  model.Sync(r, true);
  model.postDiff = Internals(r).mPostDiff;

  const int64_t end = frame + std::max<int64_t>(30000, 3 * static_cast<int64_t>(block));
  const int64_t half = (frame + end) / 2;
  bool toggled = !c.toggle, changed = c.changeParam < 0;
  while (frame < end) {
    if (!toggled && frame >= half) {
      toggled = true;
      Automate(r, kABFX, 1 - c.ab);
      Automate(r, kInverseMatch, 1 - c.inverse);
      model.Sync(r, false);
    }
    if (!changed && frame >= half) {
      changed = true;
      Automate(r, c.changeParam, c.changeValue);
      model.Sync(r, false);
    }
    render(true);
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(BlockPathModel, EqualsTheFrameByFrameModelBitForBit) {
  for (const Scenario& c : kScenarios) {
    for (int block : {1, 7, 129, 512, 4096, 10000}) {
      SCOPED_TRACE(testing::Message() << c.what << ", block " << block);
      RunScenario(c, block);
      LinkChannelRecord& rec = LinkRecordFor(1);
      rec.mLinkState.store(kLinkNormal);
      rec.mDrive.store(1.0);
      rec.mPreGain.store(1.0);
      rec.mInverseGain.store(1.0);
      rec.mAppliedDrive.store(1.0);
      rec.mAppliedPreGain.store(1.0);
      rec.mAppliedInverse.store(1.0);
      rec.mFramesReady.store(0);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
