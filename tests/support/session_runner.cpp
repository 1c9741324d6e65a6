/*
 * Runs host scripts for tests in two ways: in process, through a Session on a given or fake
 * bundle, or by starting the host executable in a shell and collecting its exit code and output.
 * The fake instances write renders, editor events and answers into their bundle, where a test
 * reads them after the run. The WAV and folder helpers prepare inputs and inspect what a run
 * leaves behind.
 */
#include "support/session_runner.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "host/script.h"
#include "host/session.h"

void FakeInstance::Render(const float* const* inputs, float* const* outputs, int frames) {
  if (mBundle->mLogRenders) mBundle->mRenders.emplace_back(mIndex, frames);
  // Halving makes a processed sample distinguishable from a bypassed one: 0.8 comes out as 0.4, or
  // as 0.8 in bypass.
  for (int c = 0; c < mChannels; ++c)
    for (int i = 0; i < frames; ++i) outputs[c][i] = mBypass ? inputs[c][i] : 0.5f * inputs[c][i];
}

void FakeInstance::SetUp(int, int numInputs, int, double) {
  // A countdown shared by the bundle's instances: from 2, two set-ups pass and the third throws,
  // leaving -1, so later ones succeed. A negative value means no failure.
  if (mBundle->mSetUpsBeforeFailure >= 0 && mBundle->mSetUpsBeforeFailure-- == 0)
    throw std::bad_alloc();
  // Render loops over this count, so it needs a set-up that did not throw.
  mChannels = numInputs;
}

bool FakeInstance::SetControl(int hostControl, double plainValue) {
  if (hostControl != kHostedFirstParamControl) return false;  // parameter 0 only
  mParam = plainValue;
  return true;
}

namespace {

// Each word brings its own leading space, so the text can be appended to a log entry as it is. The
// order is fixed, whatever the order of the keys: " shift right".
std::string ModsText(const HostedMouseMods& mods) {
  std::string text;
  if (mods.shift) text += " shift";
  if (mods.ctrl) text += " ctrl";
  if (mods.alt) text += " alt";
  if (mods.cmd) text += " cmd";
  if (mods.right) text += " right";
  return text;
}

std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); }

}  // namespace

// Without an editor, width and height are left untouched.
bool FakeInstance::EditorSize(int* width, int* height) const {
  if (!mBundle->mHasEditor) return false;
  *width = 424;
  *height = 610;
  return true;
}

void FakeInstance::MouseOver(int x, int y, const HostedMouseMods& mods) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " over" + At(x, y) + ModsText(mods));
}

// The press is logged first, then the delegate is asked: the menu, if one is set, before the text
// prompts. Without a delegate only the log entry is made.
void FakeInstance::MouseDown(int x, int y, const HostedMouseMods& mods) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " down" + At(x, y) + ModsText(mods));
  if (!mDelegate) return;
  if (!mBundle->mPressMenu.empty())
    mBundle->mPicks.push_back(mDelegate->AnswerMenu(mBundle->mPressMenu));
  for (int i = 0; i < mBundle->mPressPrompts; ++i) {
    HostedTextEntry entry;
    std::string text;
    // Each prompt starts with a fresh entry and text. A refusal is recorded as "<cancel>", so the
    // list keeps one item per prompt.
    mBundle->mEntered.push_back(mDelegate->AnswerTextEntry(entry, &text) ? text : "<cancel>");
  }
}

void FakeInstance::MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& mods) {
  // Position, then movement: a drag of instance 0 to 10, 20 by 1, -2 reads "0 drag 10 20 1 -2".
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " drag" + At(x, y) + At(dX, dY) +
                                ModsText(mods));
}

void FakeInstance::MouseUp(int x, int y, const HostedMouseMods& mods) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " up" + At(x, y) + ModsText(mods));
}

void FakeInstance::MouseDoubleClick(int x, int y, const HostedMouseMods& mods) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " double" + At(x, y) + ModsText(mods));
}

void FakeInstance::MouseWheel(int x, int y, int steps, const HostedMouseMods& mods) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " wheel" + At(x, y) + " " +
                                std::to_string(steps) + ModsText(mods));
}

void FakeInstance::TickEditor() {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " tick");
  // Called after the entry is logged, so the hook already finds this tick in the log.
  if (mBundle->mOnTick) mBundle->mOnTick();
}

bool FakeInstance::EditorPng(std::vector<unsigned char>* png) {
  mBundle->mEditorLog.push_back(std::to_string(mIndex) + " png");
  // Not an image but a short text with the instance's index, enough to tell whose picture was
  // written.
  const std::string picture = "png " + std::to_string(mIndex);
  png->assign(picture.begin(), picture.end());
  return true;
}

// Frees the instances that were not handed back through DestroyInstance.
FakeBundle::~FakeBundle() {
  for (FakeInstance* instance : mLive) delete instance;
}

HostedInstance* FakeBundle::CreateInstance() {
  // Indices count creations and are not reused: after instance 0 is destroyed, the next one is
  // still 1 or higher.
  mLive.push_back(new FakeInstance(this, mCreated++));
  return mLive.back();
}

void FakeBundle::DestroyInstance(HostedInstance* instance) {
  // The instance must be one this bundle created and has not yet destroyed; erasing at end() is
  // undefined.
  mLive.erase(std::find(mLive.begin(), mLive.end(), instance));
  delete instance;
}

SessionResult RunSession(const std::string& script, HostedBundle* bundle) {
  SessionResult result;
  std::vector<ScriptLine> lines;
  int errorLine = 0;
  if (!SplitScript(script, &lines, &result.error, &errorLine)) {
    // Puts the script line in front, as in "3: " and the message, and returns without creating a
    // session.
    result.error = std::to_string(errorLine) + ": " + result.error;
    return result;
  }
  std::ostringstream out;
  {
    // The inner scope ends the session before the stream is read, so anything it writes while
    // being destroyed is in the result too.
    Session session(bundle, out);
    result.ok = session.Run(lines, &result.error);
  }
  result.out = out.str();
  return result;
}

SessionResult RunSession(const std::string& script) {
  FakeBundle bundle;
  return RunSession(script, &bundle);
}

WavData ReadWav(const std::string& path) {
  WavData data;
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // A file that cannot be opened gives the default data, with read not set.
  if (!file) return data;
  data.read = true;
  data.channels = info.channels;
  data.rate = info.samplerate;
  data.format = info.format;
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  // Can be fewer than info.frames, so the channels are sized by what was really read.
  const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  data.samples.assign(static_cast<size_t>(info.channels),
                      std::vector<float>(static_cast<size_t>(got)));
  // Frames are interleaved: in stereo, channel 1 of frame 3 is at 3 * 2 + 1 = 7.
  for (sf_count_t i = 0; i < got; ++i)
    for (int c = 0; c < info.channels; ++c)
      data.samples[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          interleaved[static_cast<size_t>(i * info.channels + c)];
  return data;
}

// Needs at least one channel, and the others at least as long as the first, whose length counts
// for all.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& samples, int rate,
              int format) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = static_cast<int>(samples.size());
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const size_t frames = samples[0].size();
  std::vector<float> interleaved(frames * samples.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < samples.size(); ++c) interleaved[i * samples.size() + c] = samples[c][i];
  const bool written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames)) ==
                       static_cast<sf_count_t>(frames);
  // The close comes first in the expression, so the file is closed even after a short write.
  return sf_close(file) == 0 && written;
}

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

// The folder with the captured output goes when the function returns, after both files have been
// read into the result.
RunResult RunHostOnFile(const std::string& path, long addressSpaceKb) {
  const TestFolder folder;
  const std::string base = folder.Path() + "run";
  // The limit, in KB, is set in the child shell, not in the test process, and exec lets the host
  // take that shell's place. If ulimit fails, && keeps the host from starting.
  const std::string limit =
      addressSpaceKb > 0 ? "ulimit -v " + std::to_string(addressSpaceKb) + " && exec " : "";
  const std::string command = limit + std::string(MEVOX_HOST_EXE) + " '" + path + "' >" + base +
                              ".out 2>" + base + ".err";
  const int raw = std::system(command.c_str());
  // -1 stands for a shell that did not exit normally, such as one ended by a signal.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(base + ".out"),
          ReadAll(base + ".err")};
}

RunResult RunHost(const std::string& script, long addressSpaceKb) {
  const TestFolder folder;
  const std::string path = folder.Path() + "script.txt";
  // The temporary stream closes at the end of the statement, so the script is on disk before the
  // host opens it.
  std::ofstream(path) << script;
  return RunHostOnFile(path, addressSpaceKb);
}

TestFolder::TestFolder() {
  std::string pattern = ::testing::TempDir() + "mevox_host_XXXXXX";
  // mkdtemp replaces the X characters in pattern itself. On failure mPath stays empty, which tells
  // the destructor that there is nothing to remove.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a folder from " << pattern;
    return;
  }
  // The closing slash lets callers append a file name directly.
  mPath = pattern + "/";
}

TestFolder::~TestFolder() {
  if (mPath.empty()) return;
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(mPath, ignored);
}

// True for folders as well, since only the success of stat counts.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  // readdir promises no order; sorting lets a test compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PartialFileNames(const std::string& folder) {
  const std::string suffix = ".partial";
  std::vector<std::string> partials;
  // The length check comes first because the start position would otherwise wrap below zero.
  // "a.partial" counts, "partial" does not.
  for (const std::string& name : FolderNames(folder))
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      partials.push_back(name);
  return partials;
}
