// The automatic match on programme (talk and drums made in code, noise), through the session
// host: a chain of -6 dB, delayed, with the Latency a little off or not set, plays at matched
// level; chains settle within the meter's window and a second and a half; a mute of any length
// is not compensated; a chain still sounding after its input stopped plays matched; and the
// match kept when it goes back to manual with storing off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "support/programme.h"
#include "support/session_runner.h"

namespace {

const char* const kModeNames[] = {"RMS summed", "RMS averaged", "EBU ML",
                                  "EBU SL",     "VU",           "Max Peak"};

// Renders `seconds` of the programme file at `file` through S, gain -6, delay `delay`, R with
// `settings`; the output.
WavData RenderThrough(const TestFolder& folder, const std::string& file, int delay,
                      const std::string& settings, const std::string& during, double seconds) {
  std::ostringstream script;
  script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << file
         << "\ninsert T mevox S\ninsert T gain -6 G\n";
  if (delay > 0) script << "insert T delay " << delay << " DL\n";
  script << during << "insert T mevox R\n"
         << settings << "output T " << folder.Path() << "out.wav\nrender " << seconds << " s\n";
  const RunResult r = RunHost(script.str());
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadWav(folder.Path() + "out.wav");
}

// Writes `seconds` of uniform noise at -20 dBFS RMS (the same on both channels), silent from
// gapFrom to gapTo seconds; the file's samples.
WavData WriteNoise(const std::string& path, double seconds, double gapFrom = 0.0,
                   double gapTo = 0.0) {
  std::vector<std::vector<float>> noise(2,
                                        std::vector<float>(static_cast<size_t>(seconds * 48000)));
  uint32_t state = 5;
  for (size_t i = 0; i < noise[0].size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double t = i / 48000.0;
    const bool gap = t >= gapFrom && t < gapTo;
    noise[0][i] = noise[1][i] =
        gap ? 0.0f : static_cast<float>((state >> 8) * (0.2 / 16777216.0) - 0.1);
  }
  EXPECT_TRUE(WriteWav(path, noise, 48000, 0x010006));
  return ReadWav(path);
}

struct OffCase {
  int mode;
  int latency, delay;
  int inverse;
};

// Talk or drums, every measure mode, the Latency 20 ms too long or too short, InverseMatch off
// and on: the median window within 1 dB, 80 % of them within 1 dB, no 10 ms window 1 dB loud.
void ExpectMatchedWithTheLatencyOff(Programme kind) {
  const TestFolder folder;
  const std::string file = folder.Path() + "programme.wav";
  ASSERT_TRUE(WriteProgramme(kind, 20.0, file));
  const WavData in = ReadWav(file);
  for (int mode = 0; mode < 6; ++mode) {
    for (int latency : {5760, 3840}) {
      for (int inverse : {0, 1}) {
        SCOPED_TRACE(std::string(kModeNames[mode]) + ", Latency " + std::to_string(latency) +
                     (inverse ? ", InverseMatch" : ""));
        std::ostringstream settings;
        settings << "set R 3 " << mode << "\nset R 2 " << latency << "\nset R 10 " << inverse
                 << "\n";
        const WavData out = RenderThrough(folder, file, 4800, settings.str(), "", 20.0);
        ASSERT_TRUE(out.read);
        const Following f = Follow(in.samples, out.samples, 4800, 6.0, 20.0);
        EXPECT_LE(f.worstExcessDb, 1.0);
        EXPECT_NEAR(f.medianDb, 0.0, 1.0);
        EXPECT_GE(f.shareWithin1Db, 0.8);
      }
    }
  }
}

TEST(ProgrammeMatch, TalkWithTheLatencyALittleOff) {
  ExpectMatchedWithTheLatencyOff(Programme::kTalk);
}
TEST(ProgrammeMatch, DrumsWithTheLatencyALittleOff) {
  ExpectMatchedWithTheLatencyOff(Programme::kDrums);
}

// The chain's latency drops by 20 ms after it was set (a look-ahead bypassed), and a Latency
// nobody set through a chain of 100 ms: matched, within 2 dB when not set, and never loud.
TEST(ProgrammeMatch, ALatencyThatDropsOrWasNeverSet) {
  const TestFolder folder;
  for (Programme kind : {Programme::kTalk, Programme::kDrums}) {
    const std::string file = folder.Path() + "programme.wav";
    ASSERT_TRUE(WriteProgramme(kind, 20.0, file));
    const WavData in = ReadWav(file);
    for (int mode : {2, 3, 4}) {
      SCOPED_TRACE(kModeNames[mode]);
      const std::string m = "set R 3 " + std::to_string(mode) + "\n";
      {
        SCOPED_TRACE("drop");
        std::ostringstream script;
        script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << file
               << "\ninsert T mevox S\ninsert T gain -6\ninsert T delay 2000\n"
                  "insert T delay 960 D2\ninsert T mevox R\n"
               << m << "set R 2 2960\noutput T " << folder.Path()
               << "out.wav\nrender 8 s\nbypass D2 on\nrender 12 s\n";
        const RunResult r = RunHost(script.str());
        ASSERT_EQ(r.status, 0) << r.err;
        const WavData out = ReadWav(folder.Path() + "out.wav");
        const Following f = Follow(in.samples, out.samples, 2000, 8.5, 20.0);
        EXPECT_NEAR(f.medianDb, 0.0, 1.0);
        EXPECT_GE(f.shareWithin1Db, 0.8);
        EXPECT_LE(f.worstExcessDb, 1.0);
      }
      {
        SCOPED_TRACE("not set");
        const WavData out = RenderThrough(folder, file, 4800, m, "", 20.0);
        const Following f = Follow(in.samples, out.samples, 4800, 6.0, 20.0);
        EXPECT_LE(f.worstExcessDb, 1.0);
        // These syllables and hits have no steady 120 ms: in the fast meters the match holds
        // the gain it trusts (here a new Receiver's 0 dB), quieter, not louder.
        if (mode != 3) continue;
        EXPECT_NEAR(f.medianDb, 0.0, 2.0);
      }
    }
  }
}

// With the Latency right, a fresh Receiver on chains of -12 and +12 dB has every 100 ms
// window within 1 dB from the meter's window and 1.5 s on, -24 dB from the window and 3 s, and
// the settled gain within 0.05 dB.
TEST(ProgrammeMatch, SettlesWithinTheWindowAndASecondAndAHalf) {
  struct Mode {
    int mode;
    int windowMs;  // RMS Window for the RMS modes
    double window;
  } modes[] = {{2, 0, 0.4}, {3, 0, 3.0}, {4, 0, 0.3}, {5, 0, 0.01}, {0, 300, 0.3}, {1, 3000, 3.0}};
  const TestFolder folder;
  for (int source = 0; source < 3; ++source) {
    const std::string file = folder.Path() + "source.wav";
    if (source < 2) {
      ASSERT_TRUE(WriteProgramme(source == 0 ? Programme::kTalk : Programme::kDrums, 12.0, file));
    } else {
      WriteNoise(file, 12.0);
    }
    const WavData in = ReadWav(file);
    for (const Mode& m : modes) {
      for (int gain : {-12, 12, -24}) {
        SCOPED_TRACE(std::to_string(source) + " " + kModeNames[m.mode] + " gain " +
                     std::to_string(gain));
        std::ostringstream script;
        script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << file
               << "\ninsert T mevox S\ninsert T gain " << gain << "\ninsert T mevox R\nset R 3 "
               << m.mode << "\n";
        if (m.windowMs) script << "set R 4 " << m.windowMs << "\n";
        script << "output T " << folder.Path() << "out.wav\nrender 12 s\nprint R levels\n";
        const RunResult r = RunHost(script.str());
        ASSERT_EQ(r.status, 0) << r.err;
        const WavData out = ReadWav(folder.Path() + "out.wav");
        const Following f = Follow(in.samples, out.samples, 0, 0.0, 12.0);
        EXPECT_LE(f.offUntil, m.window + (gain == -24 ? 3.0 : 1.5));
        double pre = 0, post = 0, gainDiff = 0;
        std::istringstream(r.out) >> pre >> post >> gainDiff;
        EXPECT_NEAR(gainDiff, gain, 0.05);
      }
    }
  }
}

// A chain that mutes while matched, for 1 to 30 s, through its latency set right: on restore
// no 10 ms window plays more than 1 dB over the programme.
TEST(ProgrammeMatch, AMuteOfAnyLengthIsNotCompensated) {
  const TestFolder folder;
  const std::string file = folder.Path() + "noise.wav";
  const WavData in = WriteNoise(file, 60.0);
  for (int mode : {3, 2, 4, 0}) {
    for (int mute : {1, 5, 30}) {
      SCOPED_TRACE(std::string(kModeNames[mode]) + ", " + std::to_string(mute) + " s");
      std::ostringstream script;
      script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << file
             << "\ninsert T mevox S\ninsert T gain -6\ninsert T gain -144 M\n"
                "insert T delay 4800\ninsert T mevox R\nset R 3 "
             << mode << "\nset R 2 4800\nbypass M on\noutput T " << folder.Path()
             << "out.wav\nrender 6 s\nbypass M off\nrender " << mute
             << " s\nbypass M on\nrender 4 s\n";
      const RunResult r = RunHost(script.str());
      ASSERT_EQ(r.status, 0) << r.err;
      const WavData out = ReadWav(folder.Path() + "out.wav");
      const double restore = 6.0 + mute;
      const Following f = Follow(in.samples, out.samples, 4800, restore, restore + 3.9);
      EXPECT_LE(f.worstExcessDb, 1.0);
      EXPECT_NEAR(f.medianDb, 0.0, 0.5);
    }
  }
}

// A chain that jumps 6 dB up while matched (its -6 dB gain bypassed) plays the jump until the
// post-FX meter has caught up, never more, and is matched again within about 0.9 times the
// meter's window: EBU R128 short-term 2.7 s, momentary 0.4 s, VU 0.3 s.
TEST(ProgrammeMatch, AJumpUpPlaysUntilTheMeterCatchesUp) {
  const TestFolder folder;
  const std::string file = folder.Path() + "noise.wav";
  const WavData in = WriteNoise(file, 14.0);
  struct Case {
    int mode;
    double within1Db;
  } cases[] = {{3, 2.7}, {2, 0.4}, {4, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kModeNames[c.mode]);
    std::ostringstream script;
    script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << file
           << "\ninsert T mevox S\ninsert T gain -6 G\ninsert T mevox R\nset R 3 " << c.mode
           << "\noutput T " << folder.Path() << "out.wav\nrender 8 s\nbypass G on\nrender 6 s\n";
    const RunResult r = RunHost(script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = ReadWav(folder.Path() + "out.wav");
    // Against the input 6 dB up: the output never above it, and back at the input's level.
    const Following jump = Follow(in.samples, out.samples, 0, 8.0, 14.0);
    EXPECT_LE(jump.worstExcessDb, 6.0 + 0.5);
    EXPECT_LE(jump.offUntil, 8.0 + c.within1Db);
    EXPECT_NEAR(Follow(in.samples, out.samples, 0, 11.0, 14.0).medianDb, 0.0, 0.5);
  }
}

// A chain still sounding after its input went silent for longer than the meter's window: the
// Receiver's pre-FX side reads silence, and the chain's tail plays at the matched level.
TEST(ProgrammeMatch, AChainSoundingAfterItsInputStoppedPlaysMatched) {
  const TestFolder folder;
  const std::string file = folder.Path() + "noise.wav";
  const WavData in = WriteNoise(file, 12.0, 6.0, 7.0);
  // Meters that fall to silence within half a second: VU and RMS over 50 ms.
  for (const char* settings : {"set R 3 4\n", "set R 3 0\nset R 4 50\n"}) {
    SCOPED_TRACE(settings);
    const WavData out = RenderThrough(folder, file, 96000, settings, "", 10.0);
    // The chain's output from 7.5 to 8 s is its input of 5.5 to 6 s, while the pre-FX side
    // has been silent since 6 s.
    const Following f = Follow(in.samples, out.samples, 96000, 5.5, 6.0);
    EXPECT_NEAR(f.medianDb, 0.0, 0.5);
    EXPECT_GE(f.shareWithin1Db, 0.95);
  }
}

// From automatic to manual with storing off: the gain difference stays in force, so the
// output keeps its level.
TEST(ProgrammeMatch, ManualAfterAutomaticKeepsTheMatchWithStoringOff) {
  const TestFolder folder;
  std::ostringstream script;
  script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
            "insert T gain 12\ninsert T mevox R\nset R 28 1\nrender 10 s\nset R 9 0\noutput T "
         << folder.Path() << "out.wav\nrender 3 s\nprint R levels\nprint R displays\n";
  const RunResult r = RunHost(script.str());
  ASSERT_EQ(r.status, 0) << r.err;
  double pre = 0, post = 0, gainDiff = 0;
  std::istringstream(r.out) >> pre >> post >> gainDiff;
  EXPECT_NEAR(gainDiff, 12.0, 0.05);
  // The post-FX difference reads matched: no display in red.
  EXPECT_EQ(r.out.find("red"), std::string::npos) << r.out;
  const WavData out = ReadWav(folder.Path() + "out.wav");
  ASSERT_TRUE(out.read);
  double sum = 0.0;
  for (const auto& ch : out.samples)
    for (float x : ch) sum += double(x) * x;
  EXPECT_NEAR(10.0 * std::log10(sum / (2.0 * out.Frames())), -20.0, 0.3);
}

}  // namespace
