/*
 * Drives an instance either through its wrapper calls or, for blocks of any length, by setting its
 * state and calling its hook directly under mStateLock.
 */
#include "support/test_host.h"

#include <algorithm>
#include <mutex>

MevoxPtr MakeInstance(int blockFrames, int channels, double rateHz) {
  MevoxPtr plug(CreateMevoxInstance());
  // A null from the factory is returned as it is, so callers must check.
  if (plug && blockFrames > 0) plug->WrapperSetUp(blockFrames, channels, channels, rateHz);
  return plug;
}

void RenderInPlace(Mevox& plug, std::vector<std::vector<float>>& buffers) {
  float* channels[2] = {nullptr, nullptr};
  // With mono buffers the second pointer stays null; channels past two are ignored.
  for (size_t c = 0; c < buffers.size() && c < 2; ++c) channels[c] = buffers[c].data();
  plug.WrapperRender(channels, channels, static_cast<int>(buffers[0].size()));
}

void SetUpPastTheWrapper(Mevox& plug, int blockFrames, int channels, double rateHz) {
  plug.WrapperSetUp(blockFrames, channels, channels, rateHz);
  std::lock_guard<std::recursive_mutex> lock(plug.mStateLock);
  // Must follow WrapperSetUp and precede OnStreamReset, so the reset sees this length.
  plug.mBlockFrames = blockFrames;
  plug.OnStreamReset();
}

void RenderHookInPlace(Mevox& plug, std::vector<std::vector<float>>& buffers) {
  const size_t frames = buffers[0].size();
  std::vector<double> in[2], out[2];
  for (size_t c = 0; c < 2; ++c) {
    in[c].assign(frames, 0.0);
    out[c].assign(frames, 0.0);
    // A mono caller's second input stays silent. No channel may be longer than the first, which
    // sizes these arrays.
    if (c < buffers.size()) std::copy(buffers[c].begin(), buffers[c].end(), in[c].begin());
  }
  double* inputs[2] = {in[0].data(), in[1].data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  {
    std::lock_guard<std::recursive_mutex> lock(plug.mStateLock);
    plug.OnAudioBlock(inputs, outputs, static_cast<int>(frames));
  }
  for (size_t c = 0; c < buffers.size() && c < 2; ++c)
    for (size_t i = 0; i < frames; ++i) buffers[c][i] = static_cast<float>(out[c][i]);
}
