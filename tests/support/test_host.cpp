#include "support/test_host.h"

MevoxPtr MakeInstance(int blockFrames, int channels, double rateHz) {
  MevoxPtr plug(CreateMevoxInstance());
  if (plug && blockFrames > 0) plug->WrapperSetUp(blockFrames, channels, channels, rateHz);
  return plug;
}

void RenderInPlace(Mevox& plug, std::vector<std::vector<float>>& buffers) {
  float* channels[2] = {nullptr, nullptr};
  for (size_t c = 0; c < buffers.size() && c < 2; ++c) channels[c] = buffers[c].data();
  plug.WrapperRender(channels, channels, static_cast<int>(buffers[0].size()));
}
