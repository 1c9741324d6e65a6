#pragma once
// The host wrapper: what the host application calls on an instance. It owns the conversion
// buffers between the host's floats and the plug-in's doubles, sized at set-up, so a render
// allocates nothing.
#include <atomic>
#include <vector>

#include "kit/iplug_base.h"
#include "kit/plugin_chunk.h"
#include "kit/plugin_group.h"

// The most frames the wrapper hands the plug-in in one call, whatever the host's block: a
// plug-in may keep a block in buffers of this size.
constexpr int kWrapperMaxFramesPerCall = 8192;

class IPlugRTAS : public IPlugBase {
 public:
  using IPlugBase::IPlugBase;

  // [main] Before the first block, in the host's order: attach, block size, host controls,
  // connect channels, rate, then the stream-reset hook (mStateLock held). Calling it again is a
  // format change. The block size the plug-in is told (mBlockFrames) is the largest part a
  // render hands it: the host's block, at most kWrapperMaxFramesPerCall. A rate that is not a
  // positive number keeps the previous rate. A channel configuration that the channel string
  // does not declare is refused: false, nothing changed.
  bool WrapperSetUp(int blockFrames, int numInputs, int numOutputs, double rateHz);
  // The effect types the wrapper declares, one per configuration of the channel string.
  std::vector<EffectType> WrapperEffectTypes() const { return EffectTypesFromChannelIO(ChannelIOText()); }

  // [audio] Holds mStateLock for the whole call. inputs and outputs may be the same memory.
  // With master bypass on, each input is copied to its output, extra outputs are silent and
  // the plug-in is not called. A render longer than the plug-in's block size is handed over in
  // consecutive parts of at most that size, each converted and processed in order; a render of
  // no frames (or fewer) does nothing.
  void WrapperRender(const float* const* inputs, float* const* outputs, int frames);

  // [any] Host control kHostedBypassControl is the master bypass; kHostedFirstParamControl + i
  // is parameter i, given in plain units (clamped, rounded to the step), shown by the editor's
  // controls of that parameter, and delivered to the parameter hook under the lock.
  // Returns false for a control that does not exist.
  bool WrapperSetControl(int hostControl, double plainValue);
  int WrapperNumControls() const { return NumHostParams() + 1; }

  // [any] The host switches the master bypass from its own thread while blocks render.
  void WrapperSetBypass(bool on) { mBypass.store(on, std::memory_order_relaxed); }
  bool WrapperBypass() const { return mBypass.load(std::memory_order_relaxed); }
  void WrapperSetHostProductName(const char* name) { mHostProductName = name ? name : ""; }

  // ---- the state chunk [main]; each answers 0 or kChunkError ----
  // One chunk per instance, at index 1, identified by the plug-in ID.
  int WrapperNumChunks() const { return 1; }
  int WrapperChunkIdAt(int index, int32_t* id) const;
  // The size the host allocates for a fetch: the header and the saved values.
  int WrapperChunkSize(int32_t id, int* size);
  // Saves the state again into chunk, which must hold the size answered; stamps the total size,
  // group version 1 and the manufacturer code. The host fills in the chunk id.
  int WrapperFetchChunk(int32_t id, SFicPlugInChunk& chunk);
  // Restores from the data behind the header (none when the total size is below the header's),
  // then tells the host and the editor every restored value. Refused, changing nothing, for
  // another manufacturer code or identifier.
  int WrapperRestoreChunk(int32_t id, const SFicPlugInChunk& chunk);
  // *equal: whether the chunk's values match the current state; a chunk too short for them
  // does not. *equal is not set when refused.
  int WrapperCompareChunk(const SFicPlugInChunk& chunk, bool* equal);

 protected:
  const char* WrapperHostProductName() const override { return mHostProductName.c_str(); }

 private:
  std::atomic<bool> mBypass{false};
  int mCapacity = 0;
  std::string mHostProductName = "ProTools";
  std::vector<double> mScratch;  // 2 inputs then 2 outputs, mCapacity frames each
};
