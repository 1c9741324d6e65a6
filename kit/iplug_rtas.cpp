#include "kit/iplug_rtas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/igraphics.h"
#include "kit/host_controls.h"

namespace {

// The block's conversions, four frames a step where the target has SSE2 (the compiler's -O2
// leaves these loops scalar). Widening is exact and narrowing rounds as a scalar conversion
// does, so the results match the plain loops bit for bit.

// Widens one input channel into its scratch and clears the matching output scratch.
void WidenAndClear(const float* src, double* in, double* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(src + i);
    _mm_storeu_pd(in + i, _mm_cvtps_pd(v));
    _mm_storeu_pd(in + i + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    _mm_storeu_pd(out + i, zero);
    _mm_storeu_pd(out + i + 2, zero);
  }
#endif
  for (; i < n; ++i) {
    in[i] = src[i];
    out[i] = 0.0;
  }
}

// Clears an input scratch without a connected input and its output scratch.
void ClearBoth(double* in, double* out, int n) {
  std::fill(in, in + n, 0.0);
  std::fill(out, out + n, 0.0);
}

// A finite double beyond float's range would come out infinite: it comes out as the largest
// finite float of its sign. An infinity stays one, and a NaN a NaN: the clamp is for finite
// values only, so nothing the plug-in was handed as not finite turns into a finite sample.
inline float NarrowOne(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (!std::isfinite(x)) return static_cast<float>(x);
  return static_cast<float>(x > kMax ? kMax : x < -kMax ? -kMax : x);
}

void Narrow(const double* src, float* dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Eight floats a step, narrowed as they are; the largest magnitude of each half is kept on
  // the side (max returns its second operand for a NaN: the kept one), and only a block that
  // gave an infinity is looked at again for the finite samples that overflowed. Two maxima
  // side by side, so the steps do not wait on one another.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 top0 = _mm_setzero_ps(), top1 = _mm_setzero_ps();
  for (; i + 8 <= n; i += 8) {
    const __m128 a = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(src + i)),
                                   _mm_cvtpd_ps(_mm_loadu_pd(src + i + 2)));
    const __m128 b = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(src + i + 4)),
                                   _mm_cvtpd_ps(_mm_loadu_pd(src + i + 6)));
    _mm_storeu_ps(dst + i, a);
    _mm_storeu_ps(dst + i + 4, b);
    top0 = _mm_max_ps(_mm_and_ps(a, magnitude), top0);
    top1 = _mm_max_ps(_mm_and_ps(b, magnitude), top1);
  }
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  if (_mm_movemask_ps(_mm_cmpeq_ps(_mm_max_ps(top0, top1), inf)) != 0)
    for (int j = 0; j < i; ++j) dst[j] = NarrowOne(src[j]);
#endif
  for (; i < n; ++i) dst[i] = NarrowOne(src[i]);
}

}  // namespace

bool IPlugRTAS::WrapperSetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) {
  if (!DeclaresEffectType(WrapperEffectTypes(), numInputs, numOutputs)) return false;
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  blockFrames = std::clamp(blockFrames, 1, kWrapperMaxFramesPerCall);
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
        WidenAndClear(inputs[c] + done, in[c], out[c], n);
      else
        ClearBoth(in[c], out[c], n);
    }
    OnAudioBlock(in, out, n);
    for (int c = 0; c < numOut; ++c)
      if (outputs[c]) Narrow(out[c], outputs[c] + done, n);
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
