/*
 * Creates plug-in instances under altered environment variables and compares the folder paths they
 * hold, the folders that appear on disk and the text of the preset.txt dump. A DataHome has to be
 * in place before MakeInstance, because the tests expect the paths to reflect the environment at
 * creation. ShiftClickDump then triggers the dump through the editor's mouse state, and Row builds
 * the lines the full dump is compared with. The environment, the working directory and the data
 * folder are shared by the whole process, so tests restore the first two and remove or overwrite a
 * leftover preset.txt where it would matter.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/igraphics.h"
#include "support/process_files.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;

// Points the user's data folder somewhere else for one test, then back.
class DataHome {
 public:
  // A null xdg unsets XDG_DATA_HOME. HOME is touched only if a home is given or xdg is null, so
  // DataHome(path) leaves HOME alone while DataHome(nullptr, nullptr) unsets both. Both old values
  // are saved before either is changed.
  explicit DataHome(const char* xdg, const char* home = nullptr) {
    Save("XDG_DATA_HOME", &mXdg, &mHadXdg);
    Save("HOME", &mHome, &mHadHome);
    Put("XDG_DATA_HOME", xdg);
    if (home || !xdg) Put("HOME", home);
  }
  ~DataHome() {
    // A variable that was not set before is unset again rather than left as an empty string, which
    // is a different state to whoever reads it.
    Put("XDG_DATA_HOME", mHadXdg ? mXdg.c_str() : nullptr);
    Put("HOME", mHadHome ? mHome.c_str() : nullptr);
  }

 private:
  static void Save(const char* name, std::string* value, bool* had) {
    const char* v = getenv(name);
    *had = v != nullptr;
    // Copied into a string because the pointer from getenv may stop being valid once setenv or
    // unsetenv changes the variable.
    if (v) *value = v;
  }
  static void Put(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  std::string mXdg, mHome;
  bool mHadXdg = false, mHadHome = false;
};

// Needs XDG_DATA_HOME to be set, as a string cannot be built from null. Tests therefore take the
// base before they create a DataHome that unsets it.
std::string Base() { return getenv("XDG_DATA_HOME"); }

// Action 36 as a Shift-click on the dump area delivers it.
void ShiftClickDump(Mevox& plug, bool shift = true, bool button = true) {
  IGraphics* g = plug.GetGUI();
  IMouseMod mod;
  mod.leftButton = true;
  mod.shiftKey = shift;
  // OnParameterChange carries only the action number, so the shift key and the held button are
  // placed in the graphics object for the dump to find.
  g->mLastMod = mod;
  g->mButtonHeld = button;
  plug.OnParameterChange(kActionPresetDump);
  g->mButtonHeld = false;
}

TEST(DataFolders, CreatedOnceUnderTheUsersDataFolderWithTheProcessMask) {
  // Read before the first instance exists, so the later comparison shows that making the folders
  // left the process mask as it was.
  const int mask = CurrentUmask();
  MevoxPtr first = MakeInstance(0);
  const std::string data = Base() + "/Mevox/";
  EXPECT_STREQ(first->mDataFolder.Get(), data.c_str());
  EXPECT_STREQ(first->mFormatFolder.Get(), (data + "RTAS/").c_str());
  const std::string bundle = first->mBundleFolder.Get();
  ASSERT_FALSE(bundle.empty());
  EXPECT_EQ(bundle.back(), '/');
  EXPECT_EQ(CurrentUmask(), mask);
  for (const std::string& folder : {data, data + "RTAS/"}) {
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // A negative mask means it could not be determined, and the permission check is skipped. With
    // a mask of 022 the expected mode is 0755.
    if (mask >= 0) {
      EXPECT_EQ(info.st_mode & 0777, 0777u & ~static_cast<unsigned>(mask)) << folder;
    }
  }
  // A second instance finds them and keeps the same paths.
  MevoxPtr second = MakeInstance(0);
  EXPECT_STREQ(second->mDataFolder.Get(), first->mDataFolder.Get());
  EXPECT_STREQ(second->mFormatFolder.Get(), first->mFormatFolder.Get());
}

TEST(DataFolders, WhereTheUsersDataFolderComesFrom) {
  const std::string base = Base();
  {
    DataHome home((base + "/").c_str());  // already ends in "/"
    // The temporary instance lives until the end of the whole statement, so the pointer from Get
    // is still valid during the comparison.
    EXPECT_STREQ(MakeInstance(0)->mDataFolder.Get(), (base + "/Mevox/").c_str());
  }
  {
    fs::create_directories(base + "/home/.local/share");
    DataHome home(nullptr, (base + "/home").c_str());
    EXPECT_STREQ(MakeInstance(0)->mDataFolder.Get(), (base + "/home/.local/share/Mevox/").c_str());
  }
  {
    // A relative XDG_DATA_HOME is passed over in favour of .local/share below HOME, which the
    // block above has already created.
    DataHome home("relative/folder", (base + "/home").c_str());  // not a usable data folder
    EXPECT_STREQ(MakeInstance(0)->mDataFolder.Get(), (base + "/home/.local/share/Mevox/").c_str());
  }
}

TEST(DataFolders, NoUserDataFolderMeansNoFoldersAndSilentDumps) {
  const std::string base = Base();
  const std::string work = base + "/cwd";
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  // With no data folder known, a file name used on its own would land in the working directory. An
  // empty directory of its own makes any such stray file visible.
  fs::current_path(work);
  {
    DataHome home(nullptr, nullptr);
    MevoxPtr plug = MakeInstance(0);
    EXPECT_STREQ(plug->mDataFolder.Get(), "");
    EXPECT_STREQ(plug->mFormatFolder.Get(), "");
    ShiftClickDump(*plug);
  }
  // Restored before the check, so that a failed expectation cannot leave later tests running in
  // this directory.
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(work));
}

// A fresh system: the user's data folder and folders above it are missing. They are made
// owner-only, and the dump lands in the data folder.
TEST(DataFolders, MissingFoldersAboveTheDataFolderAreMade) {
  const std::string base = Base() + "/fresh";
  fs::create_directories(base + "/home");
  // Set explicitly so that the mode does not depend on the process mask, which gives the check at
  // the end of the test a fixed 0755 to compare with.
  fs::permissions(base + "/home", fs::perms(0755));
  const int mask = CurrentUmask();
  // The mask can only take bits away from 0700: 022 leaves 0700, while 0100 would leave 0600. An
  // unknown mask is treated as 022, which removes nothing here.
  const unsigned made = 0700u & ~static_cast<unsigned>(mask < 0 ? 022 : mask);
  const struct {
    const char* xdg;  // below base; null: HOME is base/home
    const char* data;
    std::vector<const char*> parents;
  } kCases[] = {
      {"/x/y/share", "/x/y/share/Mevox/", {"/x", "/x/y", "/x/y/share"}},
      {nullptr, "/home/.local/share/Mevox/", {"/home/.local", "/home/.local/share"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.data);
    // Both temporary strings last until the constructor returns, and setenv copies what it is
    // given, so no pointer into them is kept.
    DataHome home(c.xdg ? (base + c.xdg).c_str() : nullptr, (base + "/home").c_str());
    MevoxPtr plug = MakeInstance(0);
    EXPECT_STREQ(plug->mDataFolder.Get(), (base + c.data).c_str());
    for (const char* parent : c.parents) {
      struct stat info;
      ASSERT_EQ(stat((base + parent).c_str(), &info), 0) << parent;
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << parent;
      EXPECT_EQ(info.st_mode & 0777, made) << parent;
    }
    EXPECT_TRUE(fs::is_directory(base + c.data + "RTAS"));
    ShiftClickDump(*plug);
    EXPECT_TRUE(fs::is_regular_file(base + c.data + "preset.txt"));
  }
  struct stat info;
  ASSERT_EQ(stat((base + "/home").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);  // a folder that was there keeps its permissions
}

// A file or a link to nothing above the data folder: nothing is made, and the dump writes
// nothing.
TEST(DataFolders, NoFolderAboveTheDataFolderMeansSilentDumps) {
  const std::string base = Base() + "/above";
  fs::create_directories(base);
  std::ofstream(base + "/file") << "not a folder";
  fs::create_symlink(base + "/nowhere", base + "/dangling");
  for (const char* xdg : {"/file/share", "/dangling/share"}) {
    SCOPED_TRACE(xdg);
    DataHome home((base + xdg).c_str());
    MevoxPtr plug = MakeInstance(0);
    // The path is stored even though the folder could not be made, so a filled mDataFolder does
    // not prove that the folder exists.
    EXPECT_STREQ(plug->mDataFolder.Get(), (base + xdg + "/Mevox/").c_str());
    ShiftClickDump(*plug);
  }
  EXPECT_EQ(ReadFile(base + "/file"), "not a folder");
  // Making folders through the dangling link would have created its target, so the target has to
  // be missing still.
  EXPECT_FALSE(fs::exists(base + "/nowhere"));
  EXPECT_TRUE(fs::is_symlink(base + "/dangling"));
}

TEST(DataFolders, AFileWhereTheFolderBelongs) {
  const std::string base = Base() + "/blocked";
  fs::create_directories(base);
  std::ofstream(base + "/Mevox") << "not a folder";
  DataHome home(base.c_str());
  MevoxPtr plug = MakeInstance(0);
  EXPECT_STREQ(plug->mDataFolder.Get(), (base + "/Mevox/").c_str());
  ShiftClickDump(*plug);
  EXPECT_EQ(ReadFile(base + "/Mevox"), "not a folder");
  // This name would appear if the format folder were joined to the data path without the slash
  // between them.
  EXPECT_FALSE(fs::exists(base + "/MevoxRTAS"));
}

// Seven tabs, the identifier, a comma, four tabs and the value. The last row ends without a comma
// because the closing bracket follows it.
std::string Row(const char* identifier, const std::string& value, bool last = false) {
  return std::string("\t\t\t\t\t\t\t") + identifier + ",\t\t\t\t" + value + (last ? "\n" : ",\n");
}

TEST(PresetDump, TwentyEightLinesOfTheCurrentValues) {
  MevoxPtr plug = MakeInstance();
  // The expected text contains mode 0 and channel 1, so the test stops here if another live
  // instance has given this one a different role or channel.
  ASSERT_EQ(plug->Mode(), kSender);
  ASSERT_EQ(plug->LinkChannel(), 1);
  Automate(*plug, kRefLevel, -18.04);
  // Decimal rows carry one digit after the point: 3.25 is expected as 3.2, not 3.3, and the -18.04
  // above as -18.0.
  Automate(*plug, kDriveFX, 3.25);
  Automate(*plug, kDeltaMonitor, 1);
  Automate(*plug, kDisableStoreGainDiff, 1);
  Automate(*plug, kStoreDrive3, -2.0);
  const std::string file = std::string(plug->mDataFolder.Get()) + "preset.txt";
  // Far longer than the dump, so a write that did not truncate would leave a tail of x. The
  // temporary stream closes at the end of the statement, which puts the text on disk before the
  // dump starts.
  std::ofstream(file) << std::string(5000, 'x');  // overwritten completely
  ShiftClickDump(*plug);
  // The 28 lines are the opening call, the count 25, 25 parameter rows and the closing bracket.
  // The rows are 13 general parameters followed by three for each of the four stores.
  const std::string expected =
      "MakePresetFromNamedParams(\"xxx\",\n" "\t\t\t\t\t\t\t25,\n" + Row("kMode", "0") +
      Row("kLinkChannel", "1") + Row("kLatency", "0") + Row("kRMS_Mode", "3") +
      Row("kRMS_Window", "3000") + Row("kActive", "1") + Row("kRefLevel", "-18.0") +
      Row("kDriveFX", "3.2") + Row("kABFX", "1") + Row("kLevelMatch", "1") +
      Row("kInverseMatch", "0") + Row("kDeltaMonitor", "1") + Row("kDisableStoreGainDiff", "1") +
      Row("kStoreSetFlag0", "0") + Row("kStorePostGain0", "0.0") + Row("kStoreDrive0", "0.0") +
      Row("kStoreSetFlag1", "0") + Row("kStorePostGain1", "0.0") + Row("kStoreDrive1", "0.0") +
      Row("kStoreSetFlag2", "0") + Row("kStorePostGain2", "0.0") + Row("kStoreDrive2", "0.0") +
      Row("kStoreSetFlag3", "0") + Row("kStorePostGain3", "0.0") +
      Row("kStoreDrive3", "-2.0", true) + "\t\t\t\t\t\t\t);\n";
  EXPECT_EQ(ReadFile(file), expected);
}

// A row prints its own parameter's value: an integer row truncates what a restore left
// fractional, and the two rows whose ids are out of table order read their own ids.
TEST(PresetDump, EachRowPrintsItsOwnParameter) {
  // The two flags get opposite values, once each way round, so rows that read each other's
  // parameter fail in both cases. Equal values would hide the swap.
  const struct {
    std::vector<std::pair<int, double>> values;
    std::vector<std::pair<const char*, const char*>> rows;
  } kCases[] = {
      {{{kLatency, 300.7}, {kRMS_Window, 2999.9}}, {{"kLatency", "300"}, {"kRMS_Window", "2999"}}},
      {{{kDeltaMonitor, 1}, {kDisableStoreGainDiff, 0}},
       {{"kDeltaMonitor", "1"}, {"kDisableStoreGainDiff", "0"}}},
      {{{kDeltaMonitor, 0}, {kDisableStoreGainDiff, 1}},
       {{"kDeltaMonitor", "0"}, {"kDisableStoreGainDiff", "1"}}},
  };
  MevoxPtr plug = MakeInstance(0);
  const std::string file = std::string(plug->mDataFolder.Get()) + "preset.txt";
  for (const auto& c : kCases) {
    // As a state restore sets them: clamped to the range, not rounded.
    for (const auto& [param, value] : c.values) plug->ParamAt(param)->mPlainValue = value;
    ShiftClickDump(*plug);
    const std::string text = ReadFile(file);
    for (const auto& [identifier, value] : c.rows) {
      // The tab in front and the comma behind make the search match a whole identifier, not part
      // of a longer one.
      const std::string head = std::string("\t") + identifier + ",\t\t\t\t";
      const size_t at = text.find(head);
      ASSERT_NE(at, std::string::npos) << identifier;
      const size_t from = at + head.size();
      // The value runs to the next comma or line end, whichever comes first, since the last row
      // has no comma.
      EXPECT_EQ(text.substr(from, text.find_first_of(",\n", from) - from), value) << identifier;
    }
  }
}

TEST(PresetDump, OnlyAShiftClickWrites) {
  MevoxPtr plug = MakeInstance(0);
  const std::string file = std::string(plug->mDataFolder.Get()) + "preset.txt";
  // Clears what an earlier dump may have left, so that the file's absence below means something.
  // Removing a file that is not there is no error.
  fs::remove(file);
  // Each call withholds one condition: first the shift key, then the held button.
  ShiftClickDump(*plug, false, true);
  ShiftClickDump(*plug, true, false);
  EXPECT_FALSE(fs::exists(file));
  // The same instance does write once both conditions hold, so the missing file above was not
  // caused by an unusable folder.
  ShiftClickDump(*plug);
  EXPECT_TRUE(fs::exists(file));
}

TEST(PresetDump, SomethingOtherThanAFileWhereItBelongs) {
  MevoxPtr plug = MakeInstance(0);
  const std::string folder = plug->mDataFolder.Get();
  const std::string file = folder + "preset.txt";
  fs::remove(file);
  // A FIFO neither holds the editor up nor takes the dump.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // A plain blocking open for writing waits on a FIFO until a reader appears, and there is none
  // here, so merely returning from this call is part of the test.
  ShiftClickDump(*plug);
  EXPECT_TRUE(fs::is_fifo(file));
  fs::remove(file);
  // A link is not followed.
  const std::string target = folder + "elsewhere.txt";
  std::ofstream(target) << "kept";
  fs::create_symlink(target, file);
  ShiftClickDump(*plug);
  EXPECT_EQ(ReadFile(target), "kept");
  // Removes the link itself and not its target, which frees the name for the folder case.
  fs::remove(file);
  // A folder stays a folder.
  fs::create_directory(file);
  ShiftClickDump(*plug);
  EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
