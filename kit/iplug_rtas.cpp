#include "kit/iplug_rtas.h"

#include <algorithm>
#include <cmath>

#include "kit/igraphics.h"
#include "kit/host_controls.h"

bool IPlugRTAS::WrapperSetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) {
  if (!DeclaresEffectType(WrapperEffectTypes(), numInputs, numOutputs)) return false;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  blockFrames = std::max(1, blockFrames);
  mBlockFrames = blockFrames;
  SetConnections(numInputs, numOutputs);
  // A rate of 0, below 0 or not a number would leave the rate-dependent settings unusable.
  if (std::isfinite(rateHz) && rateHz > 0.0) mRateHz = rateHz;
  if (blockFrames > mCapacity) {
    mScratch.assign(static_cast<size_t>(blockFrames) * 4, 0.0);
    mCapacity = blockFrames;
  }
  OnStreamReset();
  return true;
}

void IPlugRTAS::WrapperRender(const float* const* inputs, float* const* outputs, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  const int numIn = NumInputsConnected();
  const int numOut = NumOutputsConnected();
  if (WrapperBypass() || mCapacity == 0) {
    // Copy through doubles so inputs and outputs may alias.
    for (int c = 0; c < numOut; ++c) {
      if (!outputs[c]) continue;
      if (c < numIn && inputs[c]) {
        if (outputs[c] != inputs[c]) std::copy(inputs[c], inputs[c] + frames, outputs[c]);
      } else {
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
      }
    }
    return;
  }
  double* in[2] = {&mScratch[0], &mScratch[static_cast<size_t>(mCapacity)]};
  double* out[2] = {&mScratch[static_cast<size_t>(mCapacity) * 2],
                    &mScratch[static_cast<size_t>(mCapacity) * 3]};
  // The scratch may be larger than the current block size after the host shrank it; the
  // plug-in never gets more than the block size it was told.
  const int blockFrames = std::clamp(mBlockFrames, 1, mCapacity);
  for (int done = 0; done < frames;) {
    const int n = std::min(blockFrames, frames - done);
    for (int c = 0; c < 2; ++c) {
      if (c < numIn && inputs[c])
        for (int i = 0; i < n; ++i) in[c][i] = inputs[c][done + i];
      else
        std::fill(in[c], in[c] + n, 0.0);
      std::fill(out[c], out[c] + n, 0.0);
    }
    OnAudioBlock(in, out, n);
    for (int c = 0; c < numOut; ++c)
      if (outputs[c])
        for (int i = 0; i < n; ++i) outputs[c][done + i] = static_cast<float>(out[c][i]);
    done += n;
  }
}

bool IPlugRTAS::WrapperSetControl(int hostControl, double plainValue) {
  if (hostControl == kHostedBypassControl) {
    WrapperSetBypass(plainValue != 0.0);
    return true;
  }
  const int index = hostControl - kHostedFirstParamControl;
  if (index < 0 || index >= NumHostParams() || index >= NumParams()) return false;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  IParam* param = ParamAt(index);
  param->SetPlain(plainValue);
  // The editor shows what the host automates.
  if (mEditor) mEditor->PushParameterToControls(index, param->Value(), false);
  OnParameterChange(index);
  return true;
}
