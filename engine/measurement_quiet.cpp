// The silence around a latency measurement, in one place. The rule:
//
// - While a measurement runs, a linked receiver's output is silent and its meters take
//   nothing (audio_block.cpp); unlinked or inactive, it passes its input except while an
//   impulse it asked for may still come.
// - An impulse asked for may come out of the chain in front of this instance until the
//   longest latency the delay lines hold and two blocks have passed since its hand-on
//   (mImpulseFrames, counted in rendered frames of either role, whatever Active or the link
//   say). After a stop, or an end without a result, those frames are muted and kept from the
//   meters, and the output fades in over mFadeLength (5 s) from the frame after them.
// - A stop's last request may already be with the sender: the receiver's next linked block
//   withdraws it (mWithdrawPending), and what the sender sent before comes through that
//   block and the latency, muted and kept from the meters.
// - A measurement that ends with a result has heard every impulse it handed on: the fade-in
//   starts on its last frame, and the meters take silence until the sender's last silent
//   block has passed the chain.
#include <algorithm>

#include "engine/mevox.h"

void Mevox::QuietOnStop() {
  mWithdrawPending = true;
  mFadeCounter = mFadeLength;
}

void Mevox::QuietOnLeaving() {
  // The request still waiting goes to the channel left behind, not to this instance; an
  // impulse already sent still comes through the chain in front of it.
  mWithdrawPending = false;
}

int Mevox::QuietOnStart() {
  mWithdrawPending = false;
  return mImpulseFrames;
}

int Mevox::QuietAtBlockStart(int frames) const {
  return mImpulseFrames > 0 && !mMeasuringLatency ? std::min(mImpulseFrames, frames) : 0;
}

int Mevox::SilentWhileUnprocessed(int frames, int quiet) const {
  return mMeasuringLatency ? std::min(mImpulseFrames, frames) : quiet;
}

void Mevox::QuietBlockDone(int frames) {
  if (mImpulseFrames > 0) mImpulseFrames = std::max(0, mImpulseFrames - frames);
}

void Mevox::QuietUnprocessed(int quiet, int frames) {
  // The mute and the fade-in run in rendered time: they must not wait here for Active or a
  // sender and start over much later.
  if (quiet > 0) mFadeCounter = mFadeLength + quiet;
  mMuteCounter = std::max(0, mMuteCounter - frames);
  mFadeCounter = mFadeCounter - frames >= 1 ? mFadeCounter - frames : 0;
}

void Mevox::QuietFrames(int quiet) {
  // Muted and kept from the meters, then the fade-in from the frame after them.
  mMuteCounter = std::max(mMuteCounter, quiet);
  mHoldOffCounter = std::max(mHoldOffCounter, quiet + 1);
  mFadeCounter = mFadeLength + quiet;
}

void Mevox::QuietOnHandOn(int state, int frames) {
  // It leaves the sender within a block and may take up to the longest latency the delay
  // lines hold to come back.
  if (state == kLinkImpulse) mImpulseFrames = kMaxDelaySamples + 2 * std::max(frames, mBlockSize);
  if (mWithdrawPending && !mLatencyDetector.Active()) {
    // The sender learns of the stop only from this block on, bypass included.
    mWithdrawPending = false;
    const int passFrames = frames + mLatency;
    mMuteCounter = std::max(mMuteCounter, passFrames);
    mHoldOffCounter = std::max(mHoldOffCounter, passFrames + 1);
  }
}

void Mevox::QuietAtMeasurementEnd(bool found, int framesLeft, int frames) {
  mFadeCounter = mFadeLength;
  // The last impulse is on this frame, and the sender still sends its next block silent (it
  // learns of the end only from this receiver's next block): the meters take silence until
  // that block has come through the chain.
  const int chainLatency = found ? mLatencyDetector.mResult : mLatency;
  const int silentFrames = framesLeft + std::max(frames, mBlockSize) + chainLatency;
  mHoldOffCounter = std::max(mHoldOffCounter, silentFrames + 1);
  if (found) {
    mImpulseFrames = 0;
  } else {
    // The last impulse may still be on its way through a longer chain: the rest of the block
    // is muted until it can have come; the blocks after it do the same.
    const int quiet = std::min(framesLeft, mImpulseFrames - (frames - framesLeft));
    if (quiet > 0) QuietFrames(quiet);
  }
}
