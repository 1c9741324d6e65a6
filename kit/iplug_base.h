#pragma once
// The kit's plug-in base: the parameter table, the instance mutex, the hooks a plug-in
// overrides, and the few host services the plug-in may call.
//
// Threads: [audio] the host's render thread, [main] the editor's thread, [any] any thread,
// among them the host's automation thread and the editor's refresh thread. Each operation says
// where it runs and which lock it holds; the parameter table and the host facts are [any].
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/iparam.h"

class IGraphics;
class StateBuffer;

enum HostNotification { kHostValueChanged = 0, kHostEditBegin = 1, kHostEditEnd = 2 };

class IPlugBase {
 public:
  // Called by the kit whenever it tells the host something about parameter index:
  // a value change carries the normalised value.
  using HostCallback = std::function<void(HostNotification, int index, double normalized)>;

  // The wrapper offers the host no side-chain inputs, so sideChain is taken and not kept.
  IPlugBase(int numHostParams, int numParams, const char* channelIOText, const char* effectName,
            const char* productName, const char* makerName, int versionCode, int32_t uniqueId,
            int32_t makerId, int latency, bool sideChain);
  // Destroys the graphics context bound to the instance.
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- hooks the plug-in overrides ----
  // [any] at set-up and on a stream format change; the wrapper holds mStateLock (recursive,
  // so the hook may take it again).
  virtual void OnStreamReset() {}
  // [any] after parameter id changed, or an action id from the editor.
  virtual void OnParameterChange(int id) { (void)id; }
  // [audio] one block; the wrapper holds mStateLock. Default: inputs to outputs.
  virtual void OnAudioBlock(double** inputs, double** outputs, int frames);
  // [any] on the editor's refresh thread, every 10 ms; no lock held.
  virtual void OnPeriodicIdle() {}

  // ---- state behind the host's chunk header; the wrapper's chunk operations call these ----
  // [main] Default: a plug-in without state saves nothing, restores nothing (pos comes back)
  // and matches every chunk.
  virtual bool SerializeParams(StateBuffer& buffer) { (void)buffer; return true; }
  virtual int UnserializeParams(const StateBuffer& buffer, int pos) { (void)buffer; return pos; }
  // data holds at least NumParams() values from pos on.
  virtual bool CompareStateWithChunk(const double* data, int pos) { (void)data; (void)pos; return true; }
  bool StoreState(StateBuffer& buffer) { return SerializeParams(buffer); }
  int RestoreState(const StateBuffer& buffer, int pos) { return UnserializeParams(buffer, pos); }

  // ---- parameters ----
  int NumParams() const { return static_cast<int>(mParamTable.size()); }
  int NumHostParams() const { return mNumHostParams; }
  IParam* ParamAt(int index);
  const IParam* ParamAt(int index) const;

  // [main] The editor's edit: lock; set from normalised; tell the host; the hook; unlock.
  void SetParameterFromGUI(int index, double normalized);
  // [any] Tell the host (no lock, no hook).
  void InformHostOfParamChange(int index, double normalized);
  void NotifyHostEditBegin(int index);
  void NotifyHostEditEnd(int index);
  void SetHostCallback(HostCallback callback) { mHostCallback = std::move(callback); }

  // ---- editor ----
  // [main] Binds the graphics context, which the instance then owns.
  void BindGraphics(IGraphics* graphics) { mEditor = graphics; }
  IGraphics* GetGUI() const { return mEditor; }
  // [any] Every parameter's current value into the controls bound to it (no push).
  void RefreshParamControls();

  // ---- host facts ----
  bool InputConnected(int channel) const;
  bool OutputConnected(int channel) const;
  int NumInputsConnected() const { return mInputsConnected; }
  int NumOutputsConnected() const { return mOutputsConnected; }
  // [main] The host's identity; the first call asks the wrapper for the host's product name and keeps
  // the number HostIdForProductName gives for it.
  int QueryHostId();
  void SetHost(const char* productName);
  // The display name of QueryHostId, as HostNameForId gives it.
  const char* HostNameText();
  // The program's host table: the kit knows no host by name, so by default every host is
  // unknown (0, "Unknown"). out holds at least kHostNameTextSize bytes.
  static constexpr int kHostNameTextSize = 24;
  virtual int HostIdForProductName(const char* productName) const;
  virtual void HostNameForId(int id, char* out) const;
  const char* ApiNameText() const { return "RTAS"; }
  // This build's own architecture: a 64-bit build is not "x32".
  const char* ArchNameText() const { return sizeof(void*) == 8 ? "x64" : "x32"; }

  const char* ChannelIOText() const { return mChannelIOText.c_str(); }
  const char* EffectName() const { return mEffectName.c_str(); }
  const char* ProductName() const { return mProductName.c_str(); }
  const char* MakerName() const { return mMakerName.c_str(); }
  int VersionCode() const { return mVersionCode; }
  int32_t UniqueId() const { return mUniqueId; }
  int32_t MakerId() const { return mMakerId; }

  // The instance's recursive mutex: every block, automation change, stream reset and
  // state operation holds it.
  std::recursive_mutex mStateLock;
  double mRateHz = 44100.0;
  int mBlockFrames = 1024;
  int mLatencySamples = 0;
  int mHostIdentifier = -1;
  IGraphics* mEditor = nullptr;
  std::vector<IParam> mParamTable;

 protected:
  // What the wrapper learns from the host during set-up.
  void SetConnections(int inputs, int outputs);
  virtual const char* WrapperHostProductName() const { return ""; }

 private:
  int mNumHostParams;
  std::string mChannelIOText, mEffectName, mProductName, mMakerName;
  int mVersionCode;
  int32_t mUniqueId, mMakerId;
  int mInputsConnected = 0;
  int mOutputsConnected = 0;
  char mHostNameText[kHostNameTextSize] = {};
  HostCallback mHostCallback;
};
