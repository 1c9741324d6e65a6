// The tracks' signals: sine, noise, silence and audio files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>

#include "support/session_runner.h"

namespace {

// The mean square goes through 10 log10, which equals 20 log10 of the RMS: samples of a constant
// 0.1 have a mean square of 0.01 and give -20. All-zero input gives minus infinity and an empty
// vector NaN, so callers pass real signal.
double RmsDb(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return 10.0 * std::log10(sum / static_cast<double>(samples.size()));
}

// Renders a script's track A into a file and reads it back.
WavData RenderTrack(const std::string& dir, const std::string& script) {
  // The two lines are appended to the script, so it must end in a line feed and declare track A.
  // Repeated calls reuse a.wav; earlier results stay valid because they were read into memory.
  const SessionResult r = RunSession(script + "output A " + dir + "a.wav\nrender 1 s\n");
  // EXPECT rather than ASSERT, since a function that returns a value cannot use gtest's fatal
  // form.
  EXPECT_TRUE(r.ok) << r.error;
  return ReadWav(dir + "a.wav");
}

TEST(HostSignal, SineHasItsPeakAndRunsOnAcrossBlocks) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const WavData big =
      RenderTrack(dir, "rate 44100\nblock 4096\ntrack A stereo\nsignal A sine 441.5 -3\n");
  const WavData small =
      RenderTrack(dir, "rate 44100\nblock 7\ntrack A stereo\nsignal A sine 441.5 -3\n");
  ASSERT_EQ(big.Frames(), 44100u);
  // Exact equality holds only if the phase carries over between blocks. At 441.5 Hz a period is
  // about 99.9 frames, so a restart at a block edge would show. 4096 also leaves a short last
  // block of 3140 frames.
  EXPECT_EQ(big.samples, small.samples);
  EXPECT_EQ(big.samples[0], big.samples[1]);
  // The sine's level is its peak: -3 dB is an amplitude of about 0.708.
  const double amplitude = std::pow(10.0, -3.0 / 20.0);
  double worst = 0.0;
  for (size_t n = 0; n < big.Frames(); ++n)
    worst = std::max(worst, std::fabs(big.samples[0][n] -
                                      amplitude * std::sin(2.0 * M_PI * 441.5 * n / 44100.0)));
  EXPECT_LT(worst, 1e-6);
  // A sine's RMS lies 3.0103 dB below its peak, so about -6.01 dB is expected here.
  EXPECT_NEAR(RmsDb(big.samples[0]), -3.0 - 3.0103, 0.01);
}

TEST(HostSignal, NoiseHasItsRmsAndIsReproduciblePerTrack) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  // For noise the level is the RMS, not the peak: -20 dB is 0.1. Both tracks get the same level,
  // so only their streams can differ.
  const std::string tracks = "track A mono\ntrack B mono\nsignal A noise -20\nsignal B noise -20\n";
  const SessionResult r =
      RunSession(tracks + "output A " + dir + "a1.wav\noutput B " + dir + "b.wav\nrender 1 s\n");
  ASSERT_TRUE(r.ok) << r.error;
  const WavData a = ReadWav(dir + "a1.wav");
  const WavData b = ReadWav(dir + "b.wav");
  // Another block size and no output for B must leave A's samples exactly as they were.
  ASSERT_TRUE(RunSession(tracks + "block 13\noutput A " + dir + "a2.wav\nrender 1 s\n").ok);
  EXPECT_EQ(ReadWav(dir + "a2.wav").samples, a.samples);

  EXPECT_NEAR(RmsDb(a.samples[0]), -20.0, 0.05);
  EXPECT_NEAR(RmsDb(b.samples[0]), -20.0, 0.05);
  // Uniform: bounded by sqrt(3) times the RMS, and reaching close to it.
  const double bound = std::sqrt(3.0) * 0.1;
  // Uniform noise within ±b has an RMS of b / sqrt(3), so the bound is about 0.1732. The cross
  // sum, divided by the frame count and by 0.01 (0.1 squared), is the correlation coefficient;
  // chance alone gives about 0.005 over 48000 frames.
  double peak = 0.0, mean = 0.0, cross = 0.0;
  for (size_t i = 0; i < a.Frames(); ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(a.samples[0][i])));
    mean += a.samples[0][i];
    cross += static_cast<double>(a.samples[0][i]) * b.samples[0][i];
  }
  // The tiny slack allows for rounding to float.
  EXPECT_LE(peak, bound * (1 + 1e-6));
  EXPECT_GT(peak, bound * 0.999);
  EXPECT_NEAR(mean / a.Frames(), 0.0, 0.002);
  // The two tracks' streams are uncorrelated.
  EXPECT_LT(std::fabs(cross / a.Frames()) / 0.01, 0.02);

  // Silence replaces the noise from the next block on.
  const WavData quiet = RenderTrack(dir, "track A stereo\nsignal A noise -20\nsignal A silence\n");
  // The noise was replaced before the first render, so not even one frame of it may be heard.
  EXPECT_EQ(quiet.samples[1], std::vector<float>(48000, 0.0f));
}

TEST(HostSignal, FilePlaysOnceThenSilence) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
  // The reversed ramp makes the channels differ, so swapped or duplicated channels fail.
  std::vector<float> down(ramp.rbegin(), ramp.rend());
  // A float WAV keeps the ramp bit for bit, which allows the exact comparisons below.
  ASSERT_TRUE(WriteWav(dir + "mono.wav", {ramp}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ASSERT_TRUE(
      WriteWav(dir + "stereo.flac", {ramp, down}, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));

  // A mono file feeds both channels of a stereo track; 512-frame blocks cross its end.
  WavData out = RenderTrack(dir, "track A stereo\nsignal A file " + dir + "mono.wav\n");
  ASSERT_EQ(out.Frames(), 48000u);
  for (int c = 0; c < 2; ++c) {
    // The second 512-frame block takes the last 488 file frames and must fill its other 24 with
    // zeros.
    EXPECT_EQ(std::vector<float>(out.samples[c].begin(), out.samples[c].begin() + 1000), ramp);
    EXPECT_EQ(std::vector<float>(out.samples[c].begin() + 1000, out.samples[c].end()),
              std::vector<float>(47000, 0.0f));
  }
  // Any format libsndfile reads, channel for channel (24-bit: within its step).
  out = RenderTrack(dir, "track A stereo\nblock 333\nsignal A file \"" + dir + "stereo.flac\"\n");
  // Three blocks of 333 reach frame 999, so the fourth takes one file frame before silence. A
  // 24-bit step is about 1.2e-7, well within the tolerance.
  for (size_t i = 0; i < 1000; ++i) {
    EXPECT_NEAR(out.samples[0][i], ramp[i], 1e-6);
    EXPECT_NEAR(out.samples[1][i], down[i], 1e-6);
  }
  EXPECT_EQ(out.samples[1][1000], 0.0f);
}

TEST(HostSignal, FileThatCannotPlayIsAnErrorAtItsLine) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  ASSERT_TRUE(
      WriteWav(dir + "m44.wav", {std::vector<float>(10)}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteWav(dir + "s48.wav", {std::vector<float>(10), std::vector<float>(10)}, 48000,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  // Each error starts with the script line at fault. Sources are checked when set and again when
  // the rate changes: then the line is the rate's, and the message names the track. Half the rate
  // is itself refused: 24000 at 48000 fails, and 20000 fails once the limit drops to 16000.
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {"track A stereo\nsignal A file " + dir + "m44.wav\n",
       "2: " + dir + "m44.wav is at 44100 Hz, the session at 48000 Hz"},
      {"track A mono\nsignal A file " + dir + "s48.wav\n",
       "2: " + dir + "s48.wav has 2 channels, the track 1"},
      {"track A mono\nsignal A file " + dir + "none.wav\n", "2: cannot read " + dir + "none.wav"},
      {"rate 44100\ntrack A mono\nsignal A file " + dir + "m44.wav\nrender 1 blocks\nrate 48000\n",
       "5: track 'A': " + dir + "m44.wav is at 44100 Hz, the session at 48000 Hz"},
      {"track A mono\nsignal B silence\n", "2: unknown track 'B'"},
      {"track A mono\nsignal A sine 24000 0\n",
       "2: a sine of 24000 Hz is not below half the rate 48000"},
      {"track A mono\nsignal A sine 20000 0\nrate 32000\n",
       "3: track 'A': a sine of 20000 Hz is not below half the rate 32000"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_FALSE(r.ok);
    // Only the start is compared, so a message may go on with further detail.
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.script;
  }
  // The file is replaced before the rate changes, so the change is fine.
  EXPECT_TRUE(RunSession("rate 44100\ntrack A mono\nsignal A file " + dir +
                         "m44.wav\nsignal A silence\nrate 48000\n")
                  .ok);
}

}  // namespace
