// The bundle's one exported entry point, handing the host the plug-in behind a narrow
// interface.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/click_controls.h"
#include "engine/editor_layout.h"

#include "engine/mevox.h"
#include "engine/plugin_identity.h"
#include "kit/module/hosted_editor.h"
#include "kit/bundle_registry.h"
#include "kit/module/hosted_plugin.h"

// The host's parts, the wrapper's calls and the link buffers hold the same number of frames: a
// Sender's whole part reaches its Receiver.
static_assert(kHostedMaxBlockFrames == kWrapperMaxFramesPerCall);
static_assert(kWrapperMaxFramesPerCall == kLinkBufferFrames);

namespace {

// Gives the readable form of the control's dynamic type. When demangling fails, the raw type name
// is returned instead. The demangler allocates its result with malloc, so it is copied into the
// string and then freed; free accepts the null left by a failure.
std::string ClassName(const IControl& control) {
  const char* mangled = typeid(control).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : mangled;
  std::free(name);
  return text;
}

// Adapts one plug-in object, which it owns, to the host's interface. Audio, control and chunk
// calls go to the plug-in's wrapper functions, mouse and drawing calls to mEditor, and the listing
// methods read the plug-in's graphics directly.
class MevoxHostedInstance : public HostedInstance {
 public:
  explicit MevoxHostedInstance(Mevox* plug) : mPlug(plug), mEditor(plug->GetGUI()) {}
  ~MevoxHostedInstance() override { delete mPlug; }

  void SetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) override {
    mPlug->WrapperSetUp(blockFrames, numInputs, numOutputs, rateHz);
  }
  void Render(const float* const* inputs, float* const* outputs, int frames) override {
    mPlug->WrapperRender(inputs, outputs, frames);
  }
  bool SetControl(int hostControl, double plainValue) override {
    return mPlug->WrapperSetControl(hostControl, plainValue);
  }
  void SetBypass(bool on) override { mPlug->WrapperSetBypass(on); }

  // Goes through the editor instead of straight to the plug-in so that the modifiers travel with
  // the action.
  void SendAction(int id, const HostedMouseMods& mods) override {
    mEditor.PressAction(mPlug, id, mods);
  }
  Levels ReadLevels() override {
    // One hold of the lock covers all four reads, so a writer that takes the same lock cannot
    // change one value between them. The mutex is recursive, so a getter that locks it again on
    // this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(mPlug->mStateLock);
    Levels levels;
    levels.preDb = LinearToDb(mPlug->PreLoudness());
    levels.postDb = LinearToDb(mPlug->PostLoudness());
    levels.gainDiffDb = LinearToDb(mPlug->GainDiff());
    levels.latency = mPlug->Latency();
    return levels;
  }

  int NumParams() const override { return mPlug->NumParams(); }
  std::string ParamName(int index) const override {
    // An index without a parameter gives an empty name here, and 0.0 or empty text in the two
    // methods below. A value of 0.0 alone therefore does not prove that the parameter exists.
    const IParam* param = mPlug->ParamAt(index);
    return param ? param->Name() : "";
  }
  double ParamValue(int index) const override {
    const IParam* param = mPlug->ParamAt(index);
    return param ? param->Value() : 0.0;
  }
  std::string ParamHostText(int index) const override {
    const IParam* param = mPlug->ParamAt(index);
    if (!param) return "";
    WDL_String text;
    param->FormatForHost(text);
    return text.Get();
  }

  bool EditorSize(int* width, int* height) const override { return mEditor.Size(width, height); }
  void MouseOver(int x, int y, const HostedMouseMods& mods) override {
    mEditor.MouseOver(x, y, mods);
  }
  void MouseDown(int x, int y, const HostedMouseMods& mods) override {
    mEditor.MouseDown(x, y, mods);
  }
  void MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& mods) override {
    mEditor.MouseDrag(x, y, dX, dY, mods);
  }
  void MouseUp(int x, int y, const HostedMouseMods& mods) override { mEditor.MouseUp(x, y, mods); }
  void MouseDoubleClick(int x, int y, const HostedMouseMods& mods) override {
    mEditor.MouseDoubleClick(x, y, mods);
  }
  void MouseWheel(int x, int y, int steps, const HostedMouseMods& mods) override {
    mEditor.MouseWheel(x, y, steps, mods);
  }
  void TickEditor() override { mEditor.Tick(); }
  bool EditorPng(std::vector<unsigned char>* png) override { return mEditor.Png(png); }
  std::string EditorTooltip() const override { return mEditor.Tooltip(); }
  void SetEditorDelegate(HostedEditorDelegate* delegate) override { mEditor.SetDelegate(delegate); }

  std::vector<Display> EditorDisplays() const override {
    std::vector<Display> displays;
    IGraphics* gui = mPlug->GetGUI();
    if (!gui) return displays;
    // An entry is added for every slot, even when its control is absent or is not a text display,
    // so the position in the result equals the slot number. Such a slot keeps the default entry.
    for (int slot = 0; slot < Mevox::kNumDisplays; ++slot) {
      Display d;
      if (auto* text = dynamic_cast<ITextControl2*>(gui->GetControl(mPlug->DisplayControl(slot)))) {
        d.text = text->LabelString();
        IText style;
        // Red is reported only when the style could be read; a torn read counts as not red.
        d.red = text->ReadTextStyle(&style) && style.mTextColor == DisplayRed();
      }
      displays.push_back(d);
    }
    return displays;
  }

  std::vector<Control> EditorControls() const override {
    std::vector<Control> controls;
    IGraphics* gui = mPlug->GetGUI();
    if (!gui) return controls;
    // Hidden and dimmed controls are listed too, so an entry's position is the control's index in
    // the graphics context.
    for (int i = 0; i < gui->NumControls(); ++i) {
      const IControl* c = gui->GetControl(i);
      Control entry;
      entry.className = ClassName(*c);
      entry.left = c->mDrawRect.left;
      entry.top = c->mDrawRect.top;
      entry.right = c->mDrawRect.right;
      entry.bottom = c->mDrawRect.bottom;
      entry.hidden = c->IsHidden();
      entry.dimmed = c->IsDimmed();
      entry.value = c->mNormValue.Load();
      controls.push_back(entry);
    }
    return controls;
  }

  // Works in two steps: ask for the size, then have the wrapper fill a zeroed buffer of that size.
  // A size smaller than the header is refused before the buffer is touched. If the fetch itself
  // fails, bytes has already been resized, so its content counts only when this returns true.
  bool FetchChunk(std::vector<unsigned char>* bytes) override {
    const int32_t id = mPlug->UniqueId();
    int size = 0;
    if (mPlug->WrapperChunkSize(id, &size) != 0 || size < SFicPlugInChunk::kHeaderSize)
      return false;
    bytes->assign(static_cast<size_t>(size), 0);
    SFicPlugInChunk chunk(*bytes);
    if (mPlug->WrapperFetchChunk(id, chunk) != 0) return false;
    chunk.SetChunkId(id);  // the host's part of the header
    return true;
  }
  // The chunk view is built on a mutable vector, so the caller's const bytes are copied first. The
  // id passed on is the one stored in the chunk, not the id of this plug-in.
  bool RestoreChunk(const std::vector<unsigned char>& bytes) override {
    std::vector<unsigned char> copy = bytes;
    SFicPlugInChunk chunk(copy);
    return mPlug->WrapperRestoreChunk(chunk.ChunkId(), chunk) == 0;
  }
  // The return value says whether the comparison could be made; its outcome is in equal.
  bool CompareChunk(const std::vector<unsigned char>& bytes, bool* equal) override {
    std::vector<unsigned char> copy = bytes;
    return mPlug->WrapperCompareChunk(SFicPlugInChunk(copy), equal) == 0;
  }

 private:
  Mevox* mPlug;
  // Destroyed after mPlug, and so after the graphics context whose responders point at it.
  HostedEditor mEditor;
};

// Keeps no data of its own: instances belong to the caller until handed back, and link counts come
// from the shared table. One static object can therefore serve the whole process.
class MevoxHostedBundle : public HostedBundle {
 public:
  // Null when no plug-in could be made. Otherwise the caller must return the instance through
  // DestroyInstance, whose delete reaches the derived destructor and with it the plug-in.
  HostedInstance* CreateInstance() override {
    Mevox* plug = CreateMevoxInstance();
    return plug ? new MevoxHostedInstance(plug) : nullptr;
  }
  void DestroyInstance(HostedInstance* instance) override { delete instance; }
  // Valid channels run from 0 to kLinkTableSize - 1; for others the outputs stay untouched. The
  // two counts are loaded one after the other, so a change in between may show in only one of
  // them.
  bool LinkCounts(int channel, int* senders, int* receivers) const override {
    if (channel < 0 || channel >= kLinkTableSize) return false;
    const LinkChannelRecord& record = LinkRecordFor(channel);
    *senders = record.mSenders.load();
    *receivers = record.mReceivers.load();
    return true;
  }
  int NumLinkChannels() const override { return kLinkTableSize; }
  HostedIdentity Identity() const override {
    HostedIdentity identity;
    identity.name = kPlugName;
    identity.shortName = kPlugShortName;
    identity.maker = kPlugMaker;
    identity.makerCode = FourCharText(kPlugMakerId);
    identity.pluginCode = FourCharText(kPlugUniqueId);
    identity.version = VersionText(kPlugVersionCode);
    identity.channels = kPlugChannelIO;
    identity.category = kPlugCategory;
    for (const EffectType& type : EffectTypesFromChannelIO(kPlugChannelIO))
      identity.configurations.emplace_back(type.inputs, type.outputs);
    // What every instance declares, for a host to read before it makes one (making one takes
    // a role and a link channel).
    identity.parameters.assign(std::begin(kParamNames), std::end(kParamNames));
    identity.editorWidth = kEditorWidth;
    identity.editorHeight = kEditorHeight;
    identity.actions = {kActionPresetDump,    kActionShowHelp,       kActionHideHelp,
                        kActionMeasureLatency, kActionClearSnapshot, kActionStoreSnapshot,
                        kActionBalancePre,    kActionBalancePost};
    return identity;
  }
};

}  // namespace

namespace {
// The bundle is the folder three levels above this module (Mevox.bundle/Contents/MacOS/):
// the editor finds its images there through the bundle identifier, wherever it was moved.
void RegisterOwnBundleFolder() {
  // Looking up the address of a function in this module yields the path of the module's own file,
  // not that of the host program.
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&RegisterOwnBundleFolder), &info) || !info.dli_fname)
    return;
  std::string path = info.dli_fname;
  // Each pass cuts the last path component: "/x/Mevox.bundle/Contents/MacOS/Mevox.so" becomes
  // "/x/Mevox.bundle" after three. A path with fewer than three slashes registers nothing.
  for (int level = 0; level < 3; ++level) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return;
    path.resize(slash);
  }
  // A path such as "/a/b/c" is cut down to nothing, and no folder is registered for it.
  if (!path.empty()) RegisterBundleFolder(MEVOX_BUNDLE_IDENT, path);
}
}  // namespace

namespace {
#ifdef MEVOX_TEST_TABLE_MEMORY_REFUSED
// A test build: the link table's memory is refused, as on a host that has none to give.
double** LinkTableBlocks(int, int) { return nullptr; }
#else
// Has the same name as the test build's function, so the entry point below is the same in both
// builds.
constexpr DoubleBlockAllocator LinkTableBlocks = AllocDoubleBlocks;
#endif
}  // namespace

// C linkage keeps the symbol name plain, so a host can find it with dlsym. The local statics are
// each initialised once, even when threads call together, and in the order written. A failed table
// is remembered as well: later calls return null without another try.
extern "C" __attribute__((visibility("default"))) HostedBundle* MevoxBundleEntry() {
  // The table is built as the bundle loads, before the host can ask for an instance; without
  // it the bundle does not start, and the host reports that.
  static const bool tableReady = InitLinkChannelTable(LinkTableBlocks);
  if (!tableReady) return nullptr;
  static MevoxHostedBundle bundle;
  // The comma expression turns a void call into an initialiser, so the folder is registered once,
  // before the host receives the bundle and can open an editor.
  static const bool registered = (RegisterOwnBundleFolder(), true);
  (void)registered;
  // Every successful call returns this same static object, which the host must not delete.
  return &bundle;
}
