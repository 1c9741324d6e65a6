#include "host/plugin_insert.h"

PluginInsert::PluginInsert(HostedBundle* bundle, HostedInstance* instance)
    : mBundle(bundle), mInstance(instance) {}

PluginInsert::~PluginInsert() { mBundle->DestroyInstance(mInstance); }

void PluginInsert::Render(float* const* buffers, int frames) {
  mInstance->Render(buffers, buffers, frames);
}

void PluginInsert::SetUp(int blockFrames, int channels, double rateHz) {
  mInstance->SetUp(blockFrames, channels, channels, rateHz);
}

// The wrapper copies input to output and does not call the plug-in while this is on.
void PluginInsert::SetBypass(bool on) { mInstance->SetBypass(on); }
