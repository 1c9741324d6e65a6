/*
 * Holds a plug-in instance's parameter table, channel connections and host identity, and carries
 * changes between editor, plug-in and host. An edit from the editor is stored in the table,
 * reported through the host callback and then handed to the plug-in's hook. The default hooks pass
 * audio through and treat the host as unknown, so a derived class overrides just what it needs.
 */
#include "kit/iplug_base.h"

#include <algorithm>
#include <cstring>

#include "kit/igraphics.h"

// A negative parameter count becomes 0, because the cast to size_t would turn it into a huge
// table. Null texts become empty, since std::string can't be built from null.
IPlugBase::IPlugBase(int numHostParams, int numParams, const char* channelIOText,
                     const char* effectName, const char* productName, const char* makerName,
                     int versionCode, int32_t uniqueId, int32_t makerId, int latency,
                     bool /*sideChain*/)
    : mLatencySamples(latency),
      mParamTable(static_cast<size_t>(std::max(0, numParams))),
      mNumHostParams(numHostParams),
      mChannelIOText(channelIOText ? channelIOText : ""),
      mEffectName(effectName ? effectName : ""),
      mProductName(productName ? productName : ""),
      mMakerName(makerName ? makerName : ""),
      mVersionCode(versionCode),
      mUniqueId(uniqueId),
      mMakerId(makerId) {}

IPlugBase::~IPlugBase() {
  delete mEditor;
  mEditor = nullptr;
}

void IPlugBase::OnAudioBlock(double** inputs, double** outputs, int frames) {
  for (int c = 0; c < mOutputsConnected; ++c) {
    if (!outputs[c]) continue;
    // An output without a connected input of the same number is silenced: with one input and two
    // outputs, the second stays silent. memmove allows both buffers to overlap.
    if (c < mInputsConnected && inputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(frames));
    else
      std::fill(outputs[c], outputs[c] + frames, 0.0);
  }
}

IParam* IPlugBase::ParamAt(int index) {
  if (index < 0 || index >= NumParams()) return nullptr;
  return &mParamTable[static_cast<size_t>(index)];
}

const IParam* IPlugBase::ParamAt(int index) const {
  if (index < 0 || index >= NumParams()) return nullptr;
  return &mParamTable[static_cast<size_t>(index)];
}

void IPlugBase::SetParameterFromGUI(int index, double normalized) {
  std::lock_guard<std::recursive_mutex> lock(mStateLock);
  IParam* param = ParamAt(index);
  if (!param) return;
  param->SetFromNormalized(normalized);
  // The value is read back so the host gets what was stored: for an integer in 0..10, 0.33 becomes
  // 3 and is reported as 0.3. The hook runs last and already sees the new value.
  InformHostOfParamChange(index, param->GetNormalized());
  OnParameterChange(index);
}

void IPlugBase::RefreshParamControls() {
  if (!mEditor) return;
  for (int i = 0; i < NumParams(); ++i)
    mEditor->PushParameterToControls(i, mParamTable[static_cast<size_t>(i)].GetNormalized(), true);
}

void IPlugBase::InformHostOfParamChange(int index, double normalized) {
  if (mHostCallback) mHostCallback(kHostValueChanged, index, normalized);
}

void IPlugBase::NotifyHostEditBegin(int index) {
  if (mHostCallback) mHostCallback(kHostEditBegin, index, 0.0);
}

void IPlugBase::NotifyHostEditEnd(int index) {
  if (mHostCallback) mHostCallback(kHostEditEnd, index, 0.0);
}

bool IPlugBase::InputConnected(int channel) const {
  return channel >= 0 && channel < mInputsConnected;
}

bool IPlugBase::OutputConnected(int channel) const {
  return channel >= 0 && channel < mOutputsConnected;
}

void IPlugBase::SetConnections(int inputs, int outputs) {
  // The wrapper's render keeps scratch for two inputs and two outputs, so neither count may exceed
  // 2.
  mInputsConnected = std::clamp(inputs, 0, 2);
  mOutputsConnected = std::clamp(outputs, 0, 2);
}

int IPlugBase::QueryHostId() {
  // -1 means not yet identified; an earlier SetHost call normally spares the lookup.
  if (mHostIdentifier == -1) SetHost(WrapperHostProductName());
  return mHostIdentifier;
}

void IPlugBase::SetHost(const char* productName) {
  mHostIdentifier = HostIdForProductName(productName ? productName : "");
}

const char* IPlugBase::HostNameText() {
  // The text lives in the instance's own buffer, which each call rewrites.
  HostNameForId(QueryHostId(), mHostNameText);
  return mHostNameText;
}

int IPlugBase::HostIdForProductName(const char* productName) const {
  (void)productName;
  return 0;
}

void IPlugBase::HostNameForId(int id, char* out) const {
  (void)id;
  // strcpy checks no size; "Unknown" takes 8 of the 24 bytes, and an override must fit too.
  std::strcpy(out, "Unknown");
}
