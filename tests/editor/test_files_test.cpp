// The editor tests' own files: two runs of the suite share the temporary folder, so a test
// leaves nothing there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/controls_fixture.h"

namespace {

// Points the temporary folder (both names that tests read) at folder while it lives.
class TempDirAt {
 public:
  explicit TempDirAt(const std::string& folder) {
    for (const char* name : {"TMPDIR", "TEST_TMPDIR"}) {
      const char* old = getenv(name);
      mSaved.push_back({name, old != nullptr, old ? old : ""});
      setenv(name, folder.c_str(), 1);
    }
  }
  ~TempDirAt() {
    for (const Saved& s : mSaved) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> mSaved;
};

TEST(TestFiles, PaintedStripsLeaveNothingInTheTemporaryFolder) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mevox-tmp-XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  const std::string temp = pattern;
  {
    const TempDirAt redirected(temp);
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(PaintedStrip(4, 4, NumberedColors(2)).IsValid());
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp))
    left.push_back(entry.path().filename().string());
  std::error_code ignored;
  std::filesystem::remove_all(temp, ignored);
  EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left.front());
}

}  // namespace
