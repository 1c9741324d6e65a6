#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "host/bundle_loader.h"
#include "support/session_runner.h"

namespace {

double RmsDb(const WavData& wav, size_t from, size_t to = SIZE_MAX) {
  double sum = 0.0;
  size_t n = 0;
  for (const auto& channel : wav.samples)
    for (size_t i = from; i < std::min(to, channel.size()); ++i, ++n)
      sum += double(channel[i]) * channel[i];
  return 10.0 * std::log10(sum / static_cast<double>(n));
}

// The largest magnitude of the file's samples, in dBFS.
double PeakDb(const WavData& wav) {
  double peak = 0.0;
  for (const auto& channel : wav.samples)
    for (float x : channel) peak = std::max(peak, std::fabs(double(x)));
  return 20.0 * std::log10(peak);
}

// Uniform noise at -20 dBFS RMS peaks at -15.23 dBFS: the output of a matched chain never
// peaks more than 1 dB above that.
constexpr double kMatchedPeakDb = -15.23;
constexpr double kPeakBoundDb = kMatchedPeakDb + 1.0;

// Runs script (which writes "out.wav" in folder) through the session host; the file.
WavData RunForOutput(const std::string& script, const TestFolder& folder) {
  const RunResult r = RunHost(script);
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadWav(folder.Path() + "out.wav");
}

// The gain difference of a "print R levels" line, dB.
double GainDiffOf(const std::string& levels) {
  double pre = 0, post = 0, gainDiff = 0;
  std::istringstream(levels) >> pre >> post >> gainDiff;
  return gainDiff;
}

// Whether the output is matched programme: no peak above the bound, and its level over the
// frames from `from` on.
void ExpectMatchedOutput(const TestFolder& folder, size_t from) {
  const WavData out = ReadWav(folder.Path() + "out.wav");
  ASSERT_TRUE(out.read);
  EXPECT_LE(PeakDb(out), kPeakBoundDb);
  EXPECT_NEAR(RmsDb(out, from), -20.0, 0.3);
}

// A sender, a +6 dB gain, an unreported 300-sample delay and a receiver, in the real bundle:
// the receiver measures 300 samples, matches 6.0 dB, and its output meets its input's level.
TEST(MatchedChain, MeasuresTheDelayAndMatchesTheGain) {
  BundleLoader loader;
  std::string error;
  ASSERT_TRUE(loader.Load(DefaultBundlePath(), &error)) << error;
  const TestFolder temp;
  const std::string& folder = temp.Path();
  for (const char* signal : {"noise -20", "sine 997 -12"}) {
    SCOPED_TRACE(signal);
    std::ostringstream script;
    script << "rate 48000\nblock 512\ntrack In stereo\nsignal In " << signal
           << "\noutput In " << folder << "in.wav\ntrack Main stereo\nsignal Main " << signal
           << "\ninsert Main mevox S\ninsert Main gain 6\ninsert Main delay 300\n"
              "insert Main mevox R\naction R 40\nrender 1 s\nprint R param 2\nrender 4 s\n"
              "print R levels\noutput Main "
           << folder << "out.wav\noutput In " << folder << "in.wav\nrender 2 s\n"
           << "remove R\nremove S\n";
    const SessionResult result = RunSession(script.str(), loader.Bundle());
    ASSERT_TRUE(result.ok) << result.error;
    std::istringstream lines(result.out);
    std::string latencyLine, levelsLine;
    std::getline(lines, latencyLine);
    std::getline(lines, levelsLine);
    EXPECT_EQ(latencyLine, "2\tLatency\t300\t300");
    double pre = 0, post = 0, gainDiff = 0;
    int latency = 0;
    std::istringstream(levelsLine) >> pre >> post >> gainDiff >> latency;
    EXPECT_NEAR(gainDiff, 6.0, 0.05);
    EXPECT_EQ(latency, 300);
    const WavData in = ReadWav(folder + "in.wav");
    const WavData out = ReadWav(folder + "out.wav");
    ASSERT_TRUE(in.read);
    ASSERT_TRUE(out.read);
    EXPECT_NEAR(RmsDb(out, 0), RmsDb(in, 0), 0.1);
  }
}

// A host block longer than the link buffers: the plug-ins take it in parts, and the Receiver
// still hears every frame of both sides. Pre-FX at the input's level, the gain matched.
TEST(MatchedChain, BlocksLongerThanTheLinkBuffers) {
  BundleLoader loader;
  std::string error;
  ASSERT_TRUE(loader.Load(DefaultBundlePath(), &error)) << error;
  const TestFolder temp;
  const std::string& folder = temp.Path();
  for (int block : {65536, 20000}) {
    SCOPED_TRACE(block);
    std::ostringstream script;
    script << "rate 48000\nblock " << block
           << "\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\ninsert T gain 6\n"
              "insert T mevox R\nset R ABFX 0\nrender 6 s\noutput T "
           << folder << "pre.wav\nrender 6 s\nprint R levels\n";
    const SessionResult result = RunSession(script.str(), loader.Bundle());
    ASSERT_TRUE(result.ok) << result.error;
    double pre = 0, post = 0, gainDiff = 0;
    std::istringstream(result.out) >> pre >> post >> gainDiff;
    EXPECT_NEAR(gainDiff, 6.0, 0.05);
    const WavData out = ReadWav(folder + "pre.wav");
    ASSERT_TRUE(out.read);
    EXPECT_NEAR(RmsDb(out, 0), -20.0, 0.1);
  }
}

// Programme after silence or after a passage 40 dB quieter, through a chain whose latency
// nobody compensated: the meters see the chain at different times, and the automatic match
// must not lift the output above the programme while they catch up, in any measure mode,
// rate or block size, with InverseMatch on or off. Once steady, the chain is matched.
TEST(AutomaticMatchPeaks, OnsetThroughAnUncompensatedLatency) {
  struct Case {
    const char* what;
    int rate, block;
    const char* settings;  // lines for R
    const char* chain;     // insert lines between S and R
    const char* lead;      // the first 10 s
  } cases[] = {
      {"EBU SL, delay 64", 48000, 512, "", "insert T delay 64\n", "silence"},
      {"EBU SL, delay 512", 48000, 512, "", "insert T delay 512\n", "silence"},
      {"EBU SL, delay 4800", 48000, 512, "", "insert T delay 4800\n", "silence"},
      {"EBU ML, delay 4800", 48000, 512, "set R 3 2\n", "insert T delay 4800\n", "silence"},
      {"VU, delay 512", 48000, 512, "set R 3 4\n", "insert T delay 512\n", "silence"},
      {"VU, delay 4800", 48000, 512, "set R 3 4\n", "insert T delay 4800\n", "silence"},
      {"RMS 50 ms, delay 4800", 48000, 512, "set R 3 0\nset R 4 50\n", "insert T delay 4800\n",
       "silence"},
      {"RMS averaged, delay 4800", 48000, 512, "set R 3 1\n", "insert T delay 4800\n", "silence"},
      {"Max Peak, delay 4800", 48000, 512, "set R 3 5\n", "insert T delay 4800\n", "silence"},
      {"EBU SL after -60 dB, delay 512", 48000, 512, "", "insert T delay 512\n", "noise -60"},
      {"EBU SL after -60 dB, delay 4800", 48000, 512, "", "insert T delay 4800\n", "noise -60"},
      {"VU after -60 dB, delay 4800", 48000, 512, "set R 3 4\n", "insert T delay 4800\n",
       "noise -60"},
      {"InverseMatch, gain -6, delay 512", 48000, 512, "set R 10 1\n",
       "insert T gain -6\ninsert T delay 512\n", "silence"},
      {"InverseMatch, gain -6, delay 4800", 48000, 512, "set R 10 1\n",
       "insert T gain -6\ninsert T delay 4800\n", "silence"},
      {"InverseMatch after -60 dB, gain 6, delay 4800", 48000, 512, "set R 10 1\n",
       "insert T gain 6\ninsert T delay 4800\n", "noise -60"},
      {"44.1 kHz, block 2048, gain -12, delay 4410", 44100, 2048, "",
       "insert T gain -12\ninsert T delay 4410\n", "silence"},
      {"96 kHz, block 64, EBU ML, delay 9600", 96000, 64, "set R 3 2\n",
       "insert T delay 9600\n", "noise -60"},
      {"48 kHz, block 1, delay 4800", 48000, 1, "", "insert T delay 4800\n", "silence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    std::ostringstream script;
    script << "rate " << c.rate << "\nblock " << c.block << "\ntrack T stereo\nsignal T " << c.lead
           << "\ninsert T mevox S\n" << c.chain << "insert T mevox R\n" << c.settings
           << "output T " << folder.Path() << "out.wav\nrender 10 s\nsignal T noise -20\n"
           << "render 10 s\n";
    const WavData out = RunForOutput(script.str(), folder);
    ASSERT_TRUE(out.read);
    EXPECT_LE(PeakDb(out), kPeakBoundDb);
    // Matched over the last 2 s.
    const size_t rate = static_cast<size_t>(c.rate);
    EXPECT_NEAR(RmsDb(out, 18 * rate), -20.0, 0.5);
  }
}

// A matched chain whose programme stops (silence, or a passage 40 dB quieter) and starts
// again, through a latency nobody compensated: the match holds over the gap, and the restart
// plays no louder than the matched programme from its first frame, in any measure mode.
TEST(AutomaticMatchPeaks, ProgrammeThatStopsAndStartsAgainStaysMatched) {
  for (const char* mode : {"", "set R 3 2\n", "set R 3 4\n"}) {
    for (const char* gap : {"silence", "noise -60"}) {
      SCOPED_TRACE(std::string(mode) + gap);
      const TestFolder folder;
      std::ostringstream script;
      script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
                "insert T gain -6\ninsert T delay 4800\ninsert T mevox R\n"
             << mode << "render 12 s\noutput T " << folder.Path() << "out.wav\nsignal T " << gap
             << "\nrender 3 s\nsignal T noise -20\nrender 5 s\nprint R levels\n";
      const RunResult r = RunHost(script.str());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NEAR(GainDiffOf(r.out), -6.0, 0.1);
      const WavData out = ReadWav(folder.Path() + "out.wav");
      ASSERT_TRUE(out.read);
      EXPECT_LE(PeakDb(out), kPeakBoundDb);
      // Back near the matched level: VU's restart may leave it a little quieter for seconds.
      EXPECT_NEAR(RmsDb(out, 6 * 48000), -20.0, 1.0);
    }
  }
}

// A change that clears the meters, moves the link or restores the session: the gain
// difference holds until the meters' window is full again, so a matched +12 dB chain does not
// come back for the next seconds.
TEST(AutomaticMatchPeaks, ClearedMetersHoldTheMatch) {
  const char* const changes[] = {
      "set R 3 0\n",                  // Measure Mode
      "set R 4 500\n",                // RMS Window
      "set R 2 100\n",                // Latency
      "set R 30 1\nset R 30 0\n",    // reset of the pre-FX gain
      "set R 32 1\nset R 32 0\n",    // meter reset
      "action R 43\n",                // pre-FX balance
      "set R 29 1\nset R 29 0\n",    // LinkChannel_Set
      "block 256\n",
      "rate 44100\n",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    const TestFolder folder;
    std::ostringstream script;
    script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
              "insert T gain 12\ninsert T mevox R\nrender 10 s\n"
           << change << "print R param 12\noutput T " << folder.Path() << "out.wav\nrender 4 s\n";
    const RunResult r = RunHost(script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    // The sender divides the programme by the pre-FX gain (the balance sets it) from its next
    // block on: the level a matched output has, after the level it had.
    std::istringstream line(r.out);
    std::string index, name;
    double preGainDb = 0.0;
    line >> index >> name >> preGainDb;
    const WavData out = ReadWav(folder.Path() + "out.wav");
    ASSERT_TRUE(out.read);
    EXPECT_LE(PeakDb(out), kPeakBoundDb + std::max(0.0, -preGainDb));
    EXPECT_NEAR(RmsDb(out, 0), -20.0 - preGainDb, 0.3);
  }
}

// A restored Receiver starts from its saved gain difference.
TEST(AutomaticMatchPeaks, ARestoredReceiverStartsFromItsSavedGain) {
  const TestFolder folder;
  std::ostringstream script;
  script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
            "insert T gain 12\ninsert T mevox R\nrender 10 s\nsave "
         << folder.Path() << "session.txt\nload " << folder.Path()
         << "session.txt\nsignal T noise -20\noutput T " << folder.Path()
         << "out.wav\nrender 4 s\nprint R levels\n";
  const RunResult r = RunHost(script.str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(GainDiffOf(r.out), 12.0, 0.05);
  ExpectMatchedOutput(folder, 0);
}

// A chain that mutes (more than 40 dB under the pre-FX level) is not compensated: when it
// plays again, the output is at matched level at once.
TEST(AutomaticMatchPeaks, AMutingChainIsNotCompensated) {
  const char* const mutes[] = {"-60", "-144"};
  const char* const ends[] = {"remove G\n", "bypass G on\n"};
  for (const char* mute : mutes) {
    for (const char* end : ends) {
      SCOPED_TRACE(std::string(mute) + ", " + end);
      const TestFolder folder;
      std::ostringstream script;
      script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
                "insert T gain "
             << mute << " G\ninsert T mevox R\noutput T " << folder.Path()
             << "out.wav\nrender 8 s\nprint R levels\n"
             << end << "render 4 s\n";
      const RunResult r = RunHost(script.str());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NEAR(GainDiffOf(r.out), 0.0, 0.01);
      ExpectMatchedOutput(folder, 9 * 48000);
    }
  }
}

// Steady programme: chains of -24, -6 and +12 dB settle within 0.05 dB of their gain within
// 12 s in EBU R128 short-term, and the stored gain difference follows.
TEST(AutomaticMatchPeaks, SteadyChainsSettle) {
  for (const char* gain : {"-24", "-6", "12"}) {
    SCOPED_TRACE(gain);
    const RunResult r = RunHost(std::string("rate 48000\nblock 512\ntrack T stereo\n"
                                            "signal T noise -20\ninsert T mevox S\ninsert T gain ") +
                                gain + "\ninsert T mevox R\nrender 12 s\nprint R levels\n"
                                       "render 2 s\nprint R param 11\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string levels, store;
    std::getline(lines, levels);
    std::getline(lines, store);
    EXPECT_NEAR(GainDiffOf(levels), std::stod(gain), 0.05);
    std::istringstream storeLine(store);
    std::string index, name;
    double storedDb = 0.0;
    storeLine >> index >> name >> storedDb;
    EXPECT_EQ(name, "GainDiff_store");
    EXPECT_NEAR(storedDb, std::stod(gain), 0.05);
  }
}

// The plug-in's own gain changes: the Receiver applies to each frame the drive, pre-FX gain
// and gain difference in force when the Sender processed it, and takes a known drive step out
// of the automatic match at the frame it arrives; with the chain's latency known, no change
// steps above the matched level. Each case plays noise at -20 dBFS matched for 5 s, makes
// the change, and plays on.
TEST(OwnGainChanges, NeverStepAboveTheMatchedLevel) {
  struct Case {
    const char* what;
    const char* chain;     // inserts between S and R
    const char* settings;  // lines for R before the 5 s
    const char* change;    // lines after them
  } cases[] = {
      {"gain stage, pre-FX gain +40 dB through 20000 samples", "insert T delay 20000\n",
       "set R 9 2\nset R 2 20000\n", "set R 12 40\n"},
      {"gain stage, drive +12 then -12", "", "set R 9 2\n",
       "set R 7 12\nrender 2 s\nset R 7 -12\n"},
      {"manual, a snapshot recalled through 2000 samples", "insert T delay 2000\n",
       "set R 9 0\nset R 11 0\nset R 2 2000\nclick R 313 567\nset R 7 12\nset R 11 12\n",
       "click R 140 567\n"},
      {"manual, a snapshot with drive 12 recalled", "insert T delay 2000\n",
       "set R 9 0\nset R 2 2000\nset R 7 12\nset R 11 12\nclick R 313 567\nset R 7 0\n"
       "set R 11 0\n",
       "click R 140 567\n"},
      {"automatic, drive +12 through 2000 samples", "insert T delay 2000\n", "set R 2 2000\n",
       "set R 7 12\n"},
      {"automatic, drive +6, then -6", "insert T delay 2000\n", "set R 2 2000\n",
       "set R 7 6\nrender 2 s\nset R 7 -6\n"},
      {"automatic, a snapshot with drive 3", "insert T delay 2000\n",
       "set R 2 2000\nset R 7 3\nrender 5 s\nclick R 313 567\nset R 7 0\n",
       "click R 140 567\n"},
      {"automatic InverseMatch, drive +12", "insert T delay 2000\n",
       "set R 10 1\nset R 2 2000\n", "set R 7 12\n"},
      // Gain stage plays the chain's own gain: the output starts as it goes back to manual.
      {"gain stage back to manual", "insert T gain 12\n",
       "set R 9 0\nset R 11 12\nset R 9 2\nrender 2 s\n", "set R 9 0\n"},
      // While R is bypassed the Sender, whose blocks nobody takes, feeds the chain undriven;
      // R's first block after takes out that drive, not the -12 dB it hands on.
      {"gain stage, drive -12, R bypassed and back", "", "set R 9 2\nset R 7 -12\n",
       "bypass R on\nrender 1 s\nbypass R off\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    std::ostringstream script;
    script << "rate 48000\nblock 512\ntrack T stereo\nsignal T noise -20\ninsert T mevox S\n"
           << c.chain << "insert T mevox R\n" << c.settings << "render 5 s\noutput T "
           << folder.Path() << "out.wav\n" << c.change << "render 3 s\nprint R displays\n";
    const RunResult r = RunHost(script.str());
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = ReadWav(folder.Path() + "out.wav");
    ASSERT_TRUE(out.read);
    EXPECT_LE(PeakDb(out), kPeakBoundDb);
    EXPECT_NEAR(RmsDb(out, out.Frames() - 48000), -20.0, 0.3);
    EXPECT_EQ(r.out.find("red"), std::string::npos) << r.out;
  }
}

// A file of noise with one +inf, one -inf and one NaN sample on both channels, through S, a
// chain and R: each bad frame comes out as 0.0, no sample of the output is not finite or
// above the programme, and the match holds (the wrapper's clamp once turned the +inf the
// Sender passed on into the largest float, which the Receiver matched to 3e38).
TEST(MatchedChain, NonFiniteInputSamplesAreDropped) {
  const TestFolder folder;
  constexpr int kRate = 48000;
  const size_t bad[] = {96000, 144000, 192000};
  const float values[] = {std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  std::vector<std::vector<float>> in(2, std::vector<float>(6 * kRate));
  uint32_t seed = 99;
  for (size_t i = 0; i < in[0].size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Uniform noise at -20 dBFS RMS.
    const float x = static_cast<float>((static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.3464);
    in[0][i] = x;
    in[1][i] = -x;
  }
  for (int k = 0; k < 3; ++k) in[0][bad[k]] = in[1][bad[k]] = values[k];
  ASSERT_TRUE(WriteWav(folder.Path() + "in.wav", in, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  for (int delay : {0, 300}) {
    SCOPED_TRACE(delay);
    std::ostringstream script;
    script << "rate 48000\nblock 512\ntrack T stereo\nsignal T file " << folder.Path()
           << "in.wav\ninsert T mevox S\ninsert T gain -6\ninsert T delay " << delay
           << "\ninsert T mevox R\nset R 2 " << delay << "\noutput T " << folder.Path()
           << "out.wav\nrender 6 s\n";
    const WavData out = RunForOutput(script.str(), folder);
    ASSERT_TRUE(out.read);
    for (const auto& channel : out.samples) {
      for (size_t frame : bad) EXPECT_EQ(channel[frame + static_cast<size_t>(delay)], 0.0f) << frame;
      EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); }));
    }
    EXPECT_LE(PeakDb(out), kPeakBoundDb);
    EXPECT_NEAR(RmsDb(out, 5 * kRate), -20.0, 0.3);
  }
}

}  // namespace
