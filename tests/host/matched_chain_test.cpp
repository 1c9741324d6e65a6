#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "host/bundle_loader.h"
#include "support/session_runner.h"

namespace {

double RmsDb(const WavData& wav, size_t from) {
  double sum = 0.0;
  size_t n = 0;
  for (const auto& channel : wav.samples)
    for (size_t i = from; i < channel.size(); ++i, ++n) sum += double(channel[i]) * channel[i];
  return 10.0 * std::log10(sum / static_cast<double>(n));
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

}  // namespace
