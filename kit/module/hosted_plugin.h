#pragma once
// What the host application sees of a loaded bundle: a narrow, plug-in-agnostic interface
// reached through the bundle's one exported entry point. Host and bundle are built by the
// same compiler, so plain virtual interfaces cross the module boundary.
#include <string>

class HostedInstance {
 public:
  virtual ~HostedInstance() = default;

  // Set-up in the host's order; calling it again is a stream format change.
  virtual void SetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) = 0;
  // inputs and outputs may be the same memory.
  virtual void Render(const float* const* inputs, float* const* outputs, int frames) = 0;
  // Host control 1 is the master bypass, control i + 2 parameter i (plain units).
  virtual bool SetControl(int hostControl, double plainValue) = 0;
  virtual void SetBypass(bool on) = 0;

  // An action id sent exactly as an editor action control sends it.
  virtual void SendAction(int id) = 0;
  // The receiver's levels in dB and its latency in samples.
  struct Levels {
    double preDb = 0.0, postDb = 0.0, gainDiffDb = 0.0;
    int latency = 0;
  };
  virtual Levels ReadLevels() = 0;

  virtual int NumParams() const = 0;
  virtual std::string ParamName(int index) const = 0;
  virtual double ParamValue(int index) const = 0;
  virtual std::string ParamHostText(int index) const = 0;
};

class HostedBundle {
 public:
  virtual ~HostedBundle() = default;
  // Null when the plug-in could not be created.
  virtual HostedInstance* CreateInstance() = 0;
  virtual void DestroyInstance(HostedInstance* instance) = 0;
  // Senders and receivers counted on a link channel; false for a channel out of range.
  virtual bool LinkCounts(int channel, int* senders, int* receivers) const = 0;
  virtual int NumLinkChannels() const = 0;
};

// The exported entry point's name and type.
#define MEVOX_BUNDLE_ENTRY "MevoxBundleEntry"
using MevoxBundleEntryFn = HostedBundle* (*)();
