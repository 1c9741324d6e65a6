// The real bundle through a script: two linked pairs show their own levels, a Shift-click on
// one receiver reaches the other, an action inside a press stores a snapshot, and the editor's
// controls are listed.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/session_runner.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HostDisplays, TwoPairsShowTheirLevelsAndShareAShiftClick) {
  const RunResult r = RunHost(
      "track A stereo\nsignal A noise -20\ninsert A mevox S1\ninsert A gain -6\n"
      "insert A mevox R1\n"
      "track B stereo\nsignal B noise -40\ninsert B mevox S2\ninsert B gain 3\n"
      "insert B mevox R2\n"
      "render 6 s\nprint R1 displays\nprint R2 displays\nprint S1 displays\n"
      "click R1 20 345 shift\nprint R2 param 5\nrender 1 s\nprint R2 param 5\n"
      "action R2 42\nprint R2 param 13\naction R2 41 shift\nprint R2 param 13\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 22u) << r.out;
  const std::regex display("[0-5]\t(-?[0-9]+\\.[0-9]|-inf|----)\t(grey|red)");
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(std::regex_match(lines[i], display)) << lines[i];
  // The current pre-FX levels follow the two signals, 20 dB apart.
  const double current1 = std::stod(lines[2].substr(2));
  const double current2 = std::stod(lines[8].substr(2));
  EXPECT_NEAR(current1 - current2, 20.0, 1.0);
  // Automatic match: the post-FX gain displays show the chains' gains undone.
  EXPECT_EQ(lines[5], "5\t6.0\tgrey");
  EXPECT_EQ(lines[11], "5\t-3.0\tgrey");
  for (int i = 12; i < 18; ++i) EXPECT_EQ(lines[i], std::to_string(i - 12) + "\t----\tgrey");
  EXPECT_EQ(lines[18], "5\tActive\t1\t1");
  EXPECT_EQ(lines[19], "5\tActive\t0\t0");
  EXPECT_EQ(lines[20], "13\tStoreSetFlag0\t1\t1");
  EXPECT_EQ(lines[21], "13\tStoreSetFlag0\t0\t0");
}

TEST(HostDisplays, ControlsListEveryControlInOrder) {
  const RunResult r = RunHost(
      "track A stereo\ninsert A mevox S\ninsert A mevox R\naction R 40\nprint R controls\n"
      "print S controls\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 104u);
  EXPECT_EQ(lines[0], "0\tIPanelControl\t0,0,424,610\tshown\tactive\t0");
  EXPECT_EQ(lines[8], "8\tIBitmapControlClick\t12,114,412,584\thidden\tactive\t0");
  EXPECT_EQ(lines[12], "12\tIClickControl1\t240,62,270,84\tshown\tactive\t1");
  EXPECT_EQ(lines[46], "46\tITextControl2\t94,129,162,166\tshown\tdimmed\t0");
  EXPECT_EQ(lines[52 + 46], "46\tITextControl2\t94,129,162,166\thidden\tactive\t0");
}

TEST(HostDisplays, TooltipReachesTheRealControls) {
  const RunResult r = RunHost(
      "track A stereo\ninsert A mevox S\ninsert A mevox R\nclick R 100 140\nprint R tooltip\n"
      "set R \"Toggle Tooltips\" 0\nclick R 100 140\nprint R tooltip\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Pre-FX Diff level\n\n");
}

}  // namespace
