#pragma once
// Runs session scripts in this process against a stand-in bundle, and reads and writes the
// WAV files they use.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/module/hosted_plugin.h"

class FakeBundle;

// An instance that halves its input (so its bypass shows in the audio) and records what the
// host sent it. Its editor is 424 by 610 pixels; it writes every editor call to its bundle's
// log, and a press opens the bundle's press menu and press prompts, in that order.
class FakeInstance : public HostedInstance {
 public:
  FakeInstance(FakeBundle* bundle, int index) : mBundle(bundle), mIndex(index) {}
  // Throws std::bad_alloc when the bundle's mSetUpsBeforeFailure counts down to 0.
  void SetUp(int, int numInputs, int, double) override;
  void Render(const float* const* inputs, float* const* outputs, int frames) override;
  bool SetControl(int hostControl, double plainValue) override;
  void SetBypass(bool on) override { mBypass = on; }
  void SendAction(int id, const HostedMouseMods&) override { mActions.push_back(id); }
  Levels ReadLevels() override { return mLevels; }
  int NumParams() const override { return 1; }
  std::string ParamName(int) const override { return "Gain"; }
  double ParamValue(int) const override { return mParam; }
  std::string ParamHostText(int) const override { return ""; }

  bool EditorSize(int* width, int* height) const override;
  void MouseOver(int x, int y, const HostedMouseMods& mods) override;
  void MouseDown(int x, int y, const HostedMouseMods& mods) override;
  void MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& mods) override;
  void MouseUp(int x, int y, const HostedMouseMods& mods) override;
  void MouseDoubleClick(int x, int y, const HostedMouseMods& mods) override;
  void MouseWheel(int x, int y, int steps, const HostedMouseMods& mods) override;
  void TickEditor() override;
  // Gives "png INDEX" as the picture.
  bool EditorPng(std::vector<unsigned char>* png) override;
  std::string EditorTooltip() const override { return "Tip " + std::to_string(mIndex); }
  void SetEditorDelegate(HostedEditorDelegate* delegate) override { mDelegate = delegate; }

  FakeBundle* mBundle;
  int mIndex;  // creation order in the bundle
  HostedEditorDelegate* mDelegate = nullptr;
  int mChannels = 0;
  bool mBypass = false;
  double mParam = 0.0;
  std::vector<int> mActions;
  Levels mLevels;
};

class FakeBundle : public HostedBundle {
 public:
  ~FakeBundle() override;
  HostedInstance* CreateInstance() override;
  void DestroyInstance(HostedInstance* instance) override;
  bool LinkCounts(int, int*, int*) const override { return false; }
  int NumLinkChannels() const override { return 0; }
  HostedIdentity Identity() const override {
    HostedIdentity identity;
    identity.name = "Fake";
    identity.channels = "1-1 2-2";
    identity.configurations = {{1, 1}, {2, 2}};
    identity.parameters = {"Gain"};
    identity.editorWidth = mHasEditor ? 424 : 0;
    identity.editorHeight = mHasEditor ? 610 : 0;
    return identity;
  }

  std::vector<FakeInstance*> mLive;  // in order of creation
  int mCreated = 0;
  int mSetUpsBeforeFailure = -1;  // negative: set-ups never fail
  // Every render call, as instance index and frames, while mLogRenders is set.
  bool mLogRenders = false;
  std::vector<std::pair<int, int>> mRenders;

  // "INDEX EVENT X Y [DX DY | STEPS] [MODS]", "INDEX tick", "INDEX png"
  std::vector<std::string> mEditorLog;
  // Called at every editor tick, after it is logged: a test's way into the middle of a run.
  std::function<void()> mOnTick;
  bool mHasEditor = true;
  std::vector<HostedMenuItem> mPressMenu;  // empty: a press opens no menu
  int mPressPrompts = 0;
  std::vector<std::vector<int>> mPicks;  // what each menu was answered
  std::vector<std::string> mEntered;     // each prompt's text, "<cancel>" when cancelled
};

struct SessionResult {
  bool ok = false;
  std::string out;
  std::string error;
};

SessionResult RunSession(const std::string& script, HostedBundle* bundle);
// Runs a script with a fresh stand-in bundle.
SessionResult RunSession(const std::string& script);

struct WavData {
  bool read = false;
  int channels = 0;
  int rate = 0;
  int format = 0;
  std::vector<std::vector<float>> samples;  // per channel
  size_t Frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

WavData ReadWav(const std::string& path);
// Writes float samples, one vector per channel, in the given libsndfile format.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& samples, int rate,
              int format);

struct RunResult {
  int status = -1;  // the exit status, -1 when the host did not exit
  std::string out;
  std::string err;
};

// Runs the session host with the real bundle on a script, in a fresh process, its address
// space held to addressSpaceKb when that is above 0.
RunResult RunHost(const std::string& script, long addressSpaceKb = 0);
// The same with the script at path.
RunResult RunHostOnFile(const std::string& path, long addressSpaceKb = 0);

// A fresh empty folder of the test's own under the system's temporary folder, removed with
// everything in it when the object goes, so runs of the suite side by side never meet.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  // Ends in '/'.
  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};

bool FileExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
// The names of partial files (NAME.XXXXXXXX.partial) in a folder, sorted.
std::vector<std::string> PartialFileNames(const std::string& folder);
