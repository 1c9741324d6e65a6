// Every instance creates its data folders in the user's data folder: each test process gets a
// fresh one of its own, removed when the process's tests are done, and the session hosts it
// starts inherit it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/mevox-data-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    mFolder = buffer.data();
    setenv("XDG_DATA_HOME", mFolder.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }

 private:
  std::string mFolder;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

}  // namespace
