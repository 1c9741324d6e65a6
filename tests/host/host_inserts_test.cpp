// The built-in inserts, bypass, actions and level read-out, through sessions run in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/script.h"
#include "host/session.h"
#include "support/session_runner.h"

namespace {

double Linear(double db) { return std::pow(10.0, db / 20.0); }

// Noise through a delay, written out; every block size and a change of block size mid-run must
// give the undelayed run's samples exactly, shifted by the delay.
TEST(HostDelay, IsExactAcrossBlockSizes) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string head = "rate 48000\ntrack A stereo\nsignal A noise -10\n";
  ASSERT_TRUE(RunSession(head + "block 512\noutput A " + dir + "dry.wav\nrender 0.625 s\n").ok);
  const WavData dry = ReadWav(dir + "dry.wav");
  ASSERT_EQ(dry.Frames(), 30000u);

  struct Case {
    int delay;
    const char* blocks;  // the block lines and renders, 30000 frames in all
  } cases[] = {
      {300, "block 512\nrender 0.625 s\n"},
      {300, "block 1\nrender 0.625 s\n"},
      {1, "block 7\nrender 4285 blocks\nblock 5\nrender 1 blocks\n"},
      {0, "block 4096\nrender 7 blocks\nblock 1328\nrender 1 blocks\n"},
      {4096, "block 4096\nrender 7 blocks\nblock 1328\nrender 1 blocks\n"},
      {12345, "block 8193\nrender 3 blocks\nblock 5421\nrender 1 blocks\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " samples, " + c.blocks);
    const std::string path = dir + "wet.wav";
    const SessionResult r = RunSession(head + "insert A delay " + std::to_string(c.delay) +
                                       "\noutput A " + path + "\n" + c.blocks);
    ASSERT_TRUE(r.ok) << r.error;
    const WavData wet = ReadWav(path);
    ASSERT_EQ(wet.channels, 2);
    ASSERT_EQ(wet.Frames(), 30000u);
    int wrong = 0;
    for (int ch = 0; ch < 2; ++ch)
      for (size_t i = 0; i < wet.Frames(); ++i) {
        const float expected =
            i < static_cast<size_t>(c.delay) ? 0.0f : dry.samples[ch][i - c.delay];
        wrong += wet.samples[ch][i] != expected;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A block longer than a plug-in takes in one call goes to the inserts in parts, each part
// through every track before the next: a Sender's part reaches a Receiver on a later track
// before the Sender's next part.
TEST(HostRender, ALongBlockGoesThroughEveryTrackInParts) {
  const struct {
    const char* render;
    std::vector<int> parts;
  } kCases[] = {
      {"block 8192\nrender 1 blocks\n", {8192}},
      {"block 20000\nrender 1 blocks\n", {8192, 8192, 3616}},
      {"block 65536\nrender 1 blocks\n", std::vector<int>(8, 8192)},
      {"block 20000\nrender 0.5 s\n", {8192, 8192, 3616, 4000}},
  };
  ASSERT_EQ(kHostedMaxBlockFrames, 8192);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.render);
    FakeBundle bundle;
    bundle.mLogRenders = true;
    const SessionResult r = RunSession(
        std::string("track A stereo\ninsert A mevox X\ntrack B mono\ninsert B mevox Y\n") +
            c.render,
        &bundle);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::pair<int, int>> expected;
    for (int part : c.parts) {
      expected.emplace_back(0, part);
      expected.emplace_back(1, part);
    }
    EXPECT_EQ(bundle.mRenders, expected);
  }
}

// A long delay keeps its contents through a rate change and a block size change.
TEST(HostDelay, KeepsItsContentsThroughFormatChanges) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const SessionResult r = RunSession(
      "rate 48000\nblock 64\ntrack A mono\nsignal A sine 1000 0\ninsert A delay 100\nrender 1 "
      "blocks\nsignal A silence\nblock 32\nrate 96000\noutput A " +
      dir + "o.wav\nrender 4 blocks\n");
  ASSERT_TRUE(r.ok) << r.error;
  const WavData out = ReadWav(dir + "o.wav");
  ASSERT_EQ(out.Frames(), 128u);
  // The 64 sine samples come out at frames 36 to 99: 100 samples after they went in.
  EXPECT_EQ(out.samples[0][35], 0.0f);
  EXPECT_NEAR(out.samples[0][36 + 12], 1.0f, 1e-6);  // a quarter cycle of 48 samples in
  EXPECT_EQ(out.samples[0][100], 0.0f);
}

TEST(HostGain, ScalesTheLevel) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  struct Case {
    const char* inserts;
    double peak;
  } cases[] = {
      {"insert A gain 6\n", 1.0},
      {"insert A gain -14.5\ninsert A gain 2.5\n", Linear(-18.0)},
      {"insert A gain 0\n", Linear(-6.0)},
      {"insert A gain -144\n", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inserts);
    // 1 kHz at 48 kHz lands on its peak every 48 samples.
    const SessionResult r =
        RunSession("track A stereo\nsignal A sine 1000 -6\n" + std::string(c.inserts) +
                   "output A " + dir + "o.wav\nrender 10 blocks\n");
    ASSERT_TRUE(r.ok) << r.error;
    const WavData out = ReadWav(dir + "o.wav");
    float peak = 0.0f;
    for (const auto& channel : out.samples)
      for (float s : channel) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, c.peak, 1e-6);
  }
}

// The host's bypass passes the buffers through, and switching it off resumes the effect.
TEST(HostBypass, PassesThroughAndResumes) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  FakeBundle bundle;
  const SessionResult r = RunSession(
      "block 100\ntrack A mono\nsignal A sine 1000 0\ninsert A gain -6.0206 G\n"
      "insert A delay 10 D\ninsert A mevox M\noutput A " +
          dir +
          "o.wav\nrender 1 blocks\n"
          "bypass G on\nbypass D on\nbypass M on\nrender 1 blocks\n"
          "bypass G off\nbypass D off\nrender 1 blocks\n",
      &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  const WavData out = ReadWav(dir + "o.wav");
  ASSERT_EQ(out.Frames(), 300u);
  auto sine = [](int n) { return std::sin(6.283185307179586 * n / 48.0); };
  // Block 1: half gain, the fake's half, 10 samples late.
  EXPECT_NEAR(out.samples[0][10 + 12], 0.25 * sine(12), 1e-5);
  // Block 2: nothing but the sine itself.
  for (int i = 100; i < 200; ++i) EXPECT_NEAR(out.samples[0][i], sine(i), 1e-6) << i;
  // Block 3: the delay resumes with the 10 samples it held from block 1; the fake still bypassed.
  EXPECT_NEAR(out.samples[0][200], 0.5 * sine(90), 1e-5);
  EXPECT_NEAR(out.samples[0][215], 0.5 * sine(205), 1e-5);
}

TEST(HostPlugin, ActionsAndLevelsReachTheInstance) {
  FakeBundle bundle;
  std::vector<ScriptLine> lines;
  std::string error;
  int errorLine = 0;
  ASSERT_TRUE(
      SplitScript("track A stereo\ninsert A mevox S\ninsert A mevox R\naction R 40\naction R -7\n"
                  "action S 2147483647\nbypass R on\nprint R levels\nprint R levels\n",
                  &lines, &error, &errorLine));
  std::ostringstream out;
  Session session(&bundle, out);
  // The script runs in three pieces, so the fake's levels can change between the prints.
  ASSERT_TRUE(session.Run({lines.begin(), lines.begin() + 3}, &error)) << error;
  ASSERT_EQ(bundle.mLive.size(), 2u);
  FakeInstance* receiver = bundle.mLive[1];
  receiver->mLevels = {-23.456, -0.004, 1.006, 300};
  ASSERT_TRUE(session.Run({lines.begin() + 3, lines.end() - 1}, &error)) << error;
  receiver->mLevels = {-144.0, 12.0, -0.0, 0};
  ASSERT_TRUE(session.Run({lines.end() - 1, lines.end()}, &error)) << error;
  EXPECT_EQ(receiver->mActions, (std::vector<int>{40, -7}));
  EXPECT_EQ(bundle.mLive[0]->mActions, (std::vector<int>{2147483647}));
  EXPECT_TRUE(receiver->mBypass);
  EXPECT_FALSE(bundle.mLive[0]->mBypass);
  EXPECT_EQ(out.str(), "-23.46\t0.00\t1.01\t300\n-144.00\t12.00\t0.00\t0\n");
}

// A line that runs out of memory is that line's error: the run stops, its outputs go, and the
// session, perhaps left half-way through a format change, runs nothing more.
TEST(HostMemory, RunningOutIsTheLinesError) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string head = "track A mono\noutput A " + dir + "a.wav\nrender 1 blocks\n";
  struct Case {
    int setUps;  // before the one that fails
    const char* tail;
    const char* error;
  } cases[] = {
      {0, "insert A mevox M\nrender 1 blocks\n", "4: out of memory"},
      {1, "insert A mevox M\nrender 1 blocks\nblock 64\nrender 1 blocks\n", "6: out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    FakeBundle bundle;
    bundle.mSetUpsBeforeFailure = c.setUps;
    std::vector<ScriptLine> lines;
    std::string error;
    int errorLine = 0;
    ASSERT_TRUE(SplitScript(head + c.tail, &lines, &error, &errorLine));
    std::ostringstream out;
    Session session(&bundle, out);
    EXPECT_FALSE(session.Run(lines, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{});
    // An instance whose set-up failed is given back to the bundle at once.
    EXPECT_EQ(bundle.mLive.size(), static_cast<size_t>(c.setUps));
    error.clear();
    EXPECT_FALSE(session.Run({lines.front()}, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The host itself under an address-space limit: 60 delays of 10000000 samples would want
// 2.4 GB; the line that finds no room stops the run, and no partial file is left.
TEST(HostMemory, TheHostAnswersALimitWithTheLinesError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  const TestFolder folder;
  std::string script = "track A mono\ninsert A mevox S\noutput A " + folder.Path() +
                       "a.wav\nrender 1 blocks\n";
  for (int i = 0; i < 60; ++i) script += "insert A delay 10000000\n";
  const RunResult r = RunHost(script, 300000);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_match(r.err, std::regex("([5-9]|[1-5][0-9]|6[0-4]): out of memory\n")))
      << r.err;
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{});
}

}  // namespace
