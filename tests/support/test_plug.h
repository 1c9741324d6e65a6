#pragma once
// A tiny plug-in for the kit's tests: four parameters, a record of every parameter change and
// host notification, and a count of idle calls.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/bundle_registry.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"
#include "kit/iplug_base.h"

enum TestParam { kTestDrive = 0, kTestLink = 1, kTestMode = 2, kTestLevel = 3, kTestParamCount };

class TestPlug : public IPlugBase {
 public:
  struct Change {
    int id;
    double plain;
    bool buttonHeld;
    bool shift;
  };
  struct HostEvent {
    HostNotification kind;
    int index;
    double normalized;
  };

  TestPlug()
      : IPlugBase(kTestParamCount, kTestParamCount, "1-1 2-2", "Test", "Test", "Maker", 0x10000,
                  0x54455354, 0x4d414b52, 0, false) {
    ParamAt(kTestDrive)->InitReal("Drive", 0.0, -24.0, 24.0, 0.1, "dB");
    ParamAt(kTestLink)->InitInteger("Link", 0, 0, 256);
    ParamAt(kTestMode)->InitChoice("Mode", 0, 2);
    ParamAt(kTestMode)->AddValueText(0, "Sender");
    ParamAt(kTestMode)->AddValueText(1, "Receiver");
    ParamAt(kTestLevel)->InitReal("Level", 5.0, 0.0, 10.0, 0.1);
    SetHostCallback([this](HostNotification kind, int index, double normalized) {
      mHostEvents.push_back({kind, index, normalized});
    });
  }
  // An editor's refresh thread calls this object's hook: the editor goes (and stops it) before
  // this object's state does.
  ~TestPlug() override {
    delete GetGUI();
    BindGraphics(nullptr);
  }

  void OnParameterChange(int id) override {
    IGraphics* g = GetGUI();
    const IParam* p = ParamAt(id);
    mChanges.push_back({id, p ? p->Value() : 0.0, g && g->mButtonHeld, g && g->mLastMod.shiftKey});
  }
  void OnPeriodicIdle() override {
    ++mIdleCalls;
    if (mIdleHook) mIdleHook();
  }

  int CountHost(HostNotification kind, int index) const {
    int n = 0;
    for (const HostEvent& e : mHostEvents) n += e.kind == kind && e.index == index;
    return n;
  }

  std::vector<Change> mChanges;
  std::vector<HostEvent> mHostEvents;
  std::atomic<int> mIdleCalls{0};
  std::function<void()> mIdleHook;
};

// Creates the editor of plug the way the plug-in does, and binds it: the kit's own graphics
// context, or the program's when a test names it.
template <class Graphics = IGraphicsMac>
Graphics* MakeEditor(TestPlug* plug) {
  auto* g = new Graphics(plug, 424, 610, 0);
  plug->BindGraphics(g);
  return g;
}

// Records every mouse operation it receives.
class RecordingControl : public IControl {
 public:
  using IControl::IControl;
  void HandlePress(int x, int y, const IMouseMod* mod) override {
    mEvents.push_back("press");
    mLastX = x;
    mLastY = y;
    mLastMod = *mod;
    if (mOnPress) mOnPress();
  }
  void HandleRelease(int, int, const IMouseMod* mod) override {
    mEvents.push_back("release");
    mLastMod = *mod;
  }
  void HandleDragMove(int, int, int dX, int dY, const IMouseMod*) override {
    mEvents.push_back("drag " + std::to_string(dX) + " " + std::to_string(dY));
  }
  void HandleDoubleClick(int, int, const IMouseMod*) override { mEvents.push_back("double"); }
  void HandleWheel(int, int, const IMouseMod* mod, int steps) override {
    mEvents.push_back("wheel " + std::to_string(steps));
    mLastMod = *mod;
  }
  void HandleMouseOver(int, int, const IMouseMod*) override { mEvents.push_back("over"); }
  void HandleMouseOut() override { mEvents.push_back("out"); }
  void TakeEnteredText(const char* text) override { mEntered.push_back(text); }

  std::vector<std::string> mEvents;
  std::vector<std::string> mEntered;
  int mLastX = -1, mLastY = -1;
  IMouseMod mLastMod;
  std::function<void()> mOnPress;
};

// An editor of a TestPlug with the black backdrop at index 0, as the plug-in builds it.
template <class Graphics>
class EditorTestWith : public ::testing::Test {
 protected:
  void SetUp() override {
    plug = std::make_unique<TestPlug>();
    g = MakeEditor<Graphics>(plug.get());
    g->AddBackdropPanel(IColor(255, 0, 0, 0));
  }
  RecordingControl* Add(const IRECT& r, int param = -1) {
    auto* c = new RecordingControl(plug.get(), r, param);
    g->AddControl(c);
    return c;
  }

  std::unique_ptr<TestPlug> plug;
  IGraphics* g = nullptr;
};
// On the kit's own graphics context.
using EditorTest = EditorTestWith<IGraphicsMac>;

inline IMouseMod LeftButton() {
  IMouseMod m;
  m.leftButton = true;
  return m;
}

// A folder of its own under the temporary directory (mkdtemp, so runs side by side never share
// one), removed with everything in it when the object goes. Path() is empty when none could be
// made.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) mPath = buffer.data();
    EXPECT_FALSE(mPath.empty()) << "cannot make a folder like " << pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

// A bundle folder of its own under the temporary directory, registered for ident while the
// object lives, with an empty Contents/Resources folder; removed with everything in it.
class TestBundle {
 public:
  explicit TestBundle(const std::string& ident) : mIdent(ident), mFolder("mevox-kit") {
    std::error_code ignored;
    std::filesystem::create_directories(Folder() + "/Contents/Resources", ignored);
    RegisterBundleFolder(mIdent, Folder());
  }
  ~TestBundle() { UnregisterBundleFolder(mIdent); }
  TestBundle(const TestBundle&) = delete;
  TestBundle& operator=(const TestBundle&) = delete;

  const std::string& Folder() const { return mFolder.Path(); }
  std::string Resources() const { return Folder() + "/Contents/Resources"; }

 private:
  std::string mIdent;
  TempFolder mFolder;
};

// Writes a PNG of frames stacked frames, each w by h, frame i filled with colors[i] (ARGB,
// straight alpha).
inline bool WriteStripPng(const std::string& path, int w, int h, const std::vector<IColor>& colors) {
  const int frames = static_cast<int>(colors.size());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * frames);
  cairo_t* cr = cairo_create(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (int i = 0; i < frames; ++i) {
    const IColor& c = colors[static_cast<size_t>(i)];
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    cairo_rectangle(cr, 0, h * i, w, h);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// A bitmap resource id that no earlier load in this process used (the cache lives as long as
// the process, also across repeated test runs).
inline int FreshBitmapId() {
  static std::atomic<int> next{70000};
  return next++;
}

inline int Red(uint32_t p) { return (p >> 16) & 0xff; }
inline int Green(uint32_t p) { return (p >> 8) & 0xff; }
inline int Blue(uint32_t p) { return p & 0xff; }
inline int Alpha(uint32_t p) { return (p >> 24) & 0xff; }
