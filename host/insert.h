#pragma once
// One insert on a track: a plug-in instance or a simple built-in effect. The session host runs
// on one thread, so every hook is [main]; Render still allocates nothing, as a block would not.
#include <string>

class HostedInstance;

class Insert {
 public:
  virtual ~Insert() = default;
  // Processes the track's buffers in place; frames never exceeds the set-up block size.
  virtual void Render(float* const* buffers, int frames) = 0;
  // A format change: rate, block size or the track's channels. The only place that allocates.
  virtual void SetUp(int blockFrames, int channels, double rateHz) = 0;
  virtual HostedInstance* Plugin() { return nullptr; }
  // The host's master bypass: while on, the buffers pass through unchanged.
  virtual void SetBypass(bool on) = 0;

  std::string mName;  // empty for an unnamed built-in insert
  // As the script made it, for a saved session: "mevox", "gain" or "delay", and a built-in
  // insert's setting word.
  std::string mKind;
  std::string mSetting;
};
