#include "kit/iplug_rtas.h"

#include <algorithm>

#include "kit/igraphics.h"

void IPlugRTAS::WrapperSetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  blockFrames = std::max(1, blockFrames);
  mBlockFrames = blockFrames;
  SetConnections(numInputs, numOutputs);
  mRateHz = rateHz;
  if (blockFrames > mCapacity) {
    mScratch.assign(static_cast<size_t>(blockFrames) * 4, 0.0);
    mCapacity = blockFrames;
  }
  OnStreamReset();
}

void IPlugRTAS::WrapperRender(const float* const* inputs, float* const* outputs, int frames) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  const int numIn = NumInputsConnected();
  const int numOut = NumOutputsConnected();
  if (mBypass || mCapacity == 0) {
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
  for (int done = 0; done < frames;) {
    const int n = std::min(mCapacity, frames - done);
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
  if (hostControl == 1) {
    mBypass = plainValue != 0.0;
    return true;
  }
  const int index = hostControl - 2;
  if (index < 0 || index >= NumHostParams() || index >= NumParams()) return false;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  IParam* param = ParamAt(index);
  param->SetPlain(plainValue);
  // The editor shows what the host automates.
  if (mEditor) mEditor->PushParameterToControls(index, param->Value(), false);
  OnParameterChange(index);
  return true;
}
