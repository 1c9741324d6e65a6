#pragma once
// A small in-process host for driving instances in tests: creates them through the factory,
// sets them up in the host's order, renders float blocks and automates host controls.
#include <memory>
#include <vector>

#include "engine/mevox.h"
#include "kit/host_controls.h"

struct MevoxDeleter {
  void operator()(Mevox* plug) const { delete plug; }
};
using MevoxPtr = std::unique_ptr<Mevox, MevoxDeleter>;

// A new instance, set up for the given format unless blockFrames is 0.
MevoxPtr MakeInstance(int blockFrames = 512, int channels = 2, double rateHz = 48000.0);

// Renders frames of the given per-channel input through the instance, in place.
void RenderInPlace(Mevox& plug, std::vector<std::vector<float>>& buffers);

// The plug-in's own handling of blocks longer than the wrapper hands it
// (kWrapperMaxFramesPerCall): SetUpPastTheWrapper sets the instance up as the wrapper does,
// then tells it blockFrames itself; RenderHookInPlace hands it a whole block through its hook,
// under its mutex, in place.
void SetUpPastTheWrapper(Mevox& plug, int blockFrames, int channels, double rateHz);
void RenderHookInPlace(Mevox& plug, std::vector<std::vector<float>>& buffers);

// Automation of parameter index with a plain value, as the host sends it.
inline bool Automate(Mevox& plug, int index, double plain) {
  return plug.WrapperSetControl(kHostedFirstParamControl + index, plain);
}
