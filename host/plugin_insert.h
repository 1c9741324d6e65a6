#pragma once
// A plug-in instance from the loaded bundle as an insert; the insert owns the instance.
#include "host/insert.h"
#include "kit/module/hosted_plugin.h"

class PluginInsert : public Insert {
 public:
  PluginInsert(HostedBundle* bundle, HostedInstance* instance);
  ~PluginInsert() override;
  void Render(float* const* buffers, int frames) override;
  void SetUp(int blockFrames, int channels, double rateHz) override;
  HostedInstance* Plugin() override { return mInstance; }
  void SetBypass(bool on) override;

 private:
  HostedBundle* mBundle;
  HostedInstance* mInstance;
};
