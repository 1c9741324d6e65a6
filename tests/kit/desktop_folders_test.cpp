/*
 * Runs MakeFolderWithParents on real folders and checks three things: what it creates, what it
 * leaves alone and where it refuses. Base gives each test a subfolder of its own below
 * XDG_DATA_HOME, so one test's folders, links and closed permissions can't disturb another's.
 * ModeOf then reads back the permission bits that the call left on disk. Tests that take write
 * permission from a folder give it back as their last step.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kit/desktop_folders.h"
#include "support/process_files.h"

namespace {

namespace fs = std::filesystem;

// Returns 0 when stat fails, so a missing folder can't pass for 0755 or 0500. stat follows links,
// and the mask 07777 drops the file type bits.
unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// Each test process has a data home of its own (tests/data_home_environment.cpp).
std::string Base(const char* name) {
  // XDG_DATA_HOME must be set by now, as a std::string can't be built from a null pointer.
  const std::string base = std::string(getenv("XDG_DATA_HOME")) + "/" + name;
  fs::create_directories(base);
  return base;
}

TEST(MakeFolderWithParents, MakesWhatIsMissingOwnerOnly) {
  const std::string base = Base("fresh");
  // The process umask still applies to new folders: 022 takes nothing from 0700, while 0100 would
  // leave 0600.
  const unsigned made = 0700u & ~static_cast<unsigned>(CurrentUmask());
  // The order counts: "/a/g" comes last, when "/a" already exists. "//e//f/" has doubled and
  // trailing slashes, which must not yield extra or nameless folders.
  const std::string kPaths[] = {base + "/a", base + "/b/c/d", base + "//e//f/", base + "/a/g"};
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(MakeFolderWithParents(path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(MakeFolderWithParents(path));  // found the second time
  }
  for (const char* made_here : {"/a", "/b", "/b/c", "/b/c/d", "/e", "/e/f", "/a/g"})
    EXPECT_EQ(ModeOf(base + made_here), made) << made_here;
}

// A folder that exists keeps its permissions, open or closed; a link to a folder is a folder.
TEST(MakeFolderWithParents, LeavesFoldersThatExistAsTheyAre) {
  const std::string base = Base("kept");
  fs::create_directory(base + "/open");
  fs::permissions(base + "/open", fs::perms(0755));
  fs::create_directory(base + "/closed");
  fs::permissions(base + "/closed", fs::perms(0500));
  fs::create_directory_symlink(base + "/open", base + "/link");
  EXPECT_TRUE(MakeFolderWithParents(base + "/open/share"));
  // The new folder must land in the link's target, hence the check for "/open/more" below.
  EXPECT_TRUE(MakeFolderWithParents(base + "/link/more"));
  EXPECT_TRUE(fs::is_directory(base + "/open/more"));
  EXPECT_TRUE(MakeFolderWithParents(base + "/closed"));
  EXPECT_EQ(ModeOf(base + "/open"), 0755u);
  EXPECT_EQ(ModeOf(base + "/closed"), 0500u);
  fs::permissions(base + "/closed", fs::perms(0700));
}

TEST(MakeFolderWithParents, FailsWhereAComponentIsNoFolder) {
  const std::string base = Base("blocked");
  std::ofstream(base + "/file") << "not a folder";
  fs::create_symlink(base + "/nowhere", base + "/dangling");
  fs::create_directory(base + "/closed");
  fs::permissions(base + "/closed", fs::perms(0500));
  const std::string kPaths[] = {base + "/file",     base + "/file/share", base + "/dangling",
                                base + "/dangling/share", "relative/share", ""};
  for (const std::string& path : kPaths) EXPECT_FALSE(MakeFolderWithParents(path)) << path;
  // Unless the tests run with the power to write anywhere.
  if (geteuid() != 0) {
    EXPECT_FALSE(MakeFolderWithParents(base + "/closed/share"));
  }
  // The refused calls must also leave no trace: the file keeps its text, and the dangling link is
  // neither followed to create its target nor replaced.
  EXPECT_EQ(ReadFile(base + "/file"), "not a folder");
  EXPECT_FALSE(fs::exists(base + "/nowhere"));
  EXPECT_TRUE(fs::is_symlink(base + "/dangling"));
  fs::permissions(base + "/closed", fs::perms(0700));
}

}  // namespace
