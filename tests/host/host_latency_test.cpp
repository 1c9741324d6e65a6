// The latency measurement through mevox-host and the real bundle: the result is the chain's
// latency or nothing, and no impulse of the measurement reaches the Receiver's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "support/session_runner.h"

namespace {

// The Receiver's PDC button in its editor.
const char kClick[] = "click R 255 73\n";

// The last field of "print R levels": the latency.
int LatencyOf(const std::string& levels) {
  const size_t tab = levels.find_last_of('\t');
  return tab == std::string::npos ? -1 : std::atoi(levels.c_str() + tab + 1);
}

// The largest magnitude of a file's samples from frame `from` on.
double PeakFrom(const WavData& wav, size_t from) {
  double peak = 0.0;
  for (const auto& channel : wav.samples)
    for (size_t i = from; i < channel.size(); ++i) peak = std::max(peak, std::fabs(double(channel[i])));
  return peak;
}

double Db(double x) { return 20.0 * std::log10(x); }

// The largest magnitude of a file's samples from frame `from` up to frame `to`.
double PeakBetween(const WavData& wav, size_t from, size_t to) {
  double peak = 0.0;
  for (const auto& channel : wav.samples)
    for (size_t i = from; i < std::min(to, channel.size()); ++i)
      peak = std::max(peak, std::fabs(double(channel[i])));
  return peak;
}

// Frames of a file at least `level` loud on some channel.
int FramesAtLeast(const WavData& wav, double level) {
  int n = 0;
  for (size_t i = 0; i < wav.Frames(); ++i) {
    bool loud = false;
    for (const auto& channel : wav.samples) loud = loud || std::fabs(double(channel[i])) >= level;
    n += loud ? 1 : 0;
  }
  return n;
}

// The line of one control in "print NAME controls".
std::string ControlLine(const std::string& out, int index) {
  std::istringstream lines(out);
  const std::string head = std::to_string(index) + "\t";
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, head.size(), head) == 0) return line;
  return "";
}

// Programme in the chain at the click, programme on the Receiver's own track with no path
// from the Sender, a chain longer than the delay lines hold, a short host block at the
// hand-on: each measures the chain's latency or finds nothing and keeps the old one.
TEST(HostLatency, MeasuresTheChainOrNothing) {
  struct Case {
    const char* name;
    std::string script;
    int expected;
  };
  const std::string pair = "insert A mevox S\n";
  const Case cases[] = {
      {"sine lifted above 0 dBFS, click at once",
       "rate 44100\nblock 1000\ntrack A stereo\nsignal A sine 60 -6\n" + pair +
           "insert A gain 9\ninsert A delay 3000\ninsert A mevox R\n" + kClick + "render 40 s\n",
       3000},
      {"the same, two blocks in",
       "rate 44100\nblock 1000\ntrack A stereo\nsignal A sine 60 -6\n" + pair +
           "insert A gain 9\ninsert A delay 3000\ninsert A mevox R\nrender 2 blocks\n" + kClick +
           "render 40 s\n",
       3000},
      {"a burst of noise still in the chain",
       "track A stereo\n" + pair +
           "insert A gain 12\ninsert A delay 20000\ninsert A mevox R\nrender 10 blocks\n"
           "signal A noise -6\nrender 20 blocks\n" + kClick + "render 40 s\n",
       20000},
      {"no path, noise on the Receiver's track",
       "track A stereo\n" + pair +
           "track B stereo\nsignal B noise -40\ninsert B mevox R\nset R 2 300\nrender 1 s\n" +
           kClick + "render 40 s\n",
       300},
      {"a chain longer than the delay lines hold",
       "rate 192000\ntrack A stereo\n" + pair +
           "insert A gain 6\ninsert A delay 192000\ninsert A mevox R\nset R 2 5000\n" + kClick +
           "render 40 s\n",
       5000},
      {"a short block right after the hand-on",
       "track A stereo\n" + pair +
           "insert A gain 6\ninsert A delay 1000\ninsert A mevox R\nrender 10 blocks\n" + kClick +
           "render 0.01 s\nrender 1 s\n",
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunHost(c.script + "print R levels\nprint R controls\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LatencyOf(r.out.substr(0, r.out.find('\n'))), c.expected) << r.out;
    // Ended: the button is dark.
    EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t0"), std::string::npos) << ControlLine(r.out, 12);
  }
}

// A measurement interrupted while its impulse is on its way through a +12 dB chain: by the
// host's bypass of the Sender (the Receiver waits, silent), a second click, Active off, a
// move of role or channel, the Sender's removal, a stream reset. The Receiver's output never
// carries the impulse, and the post-FX display stays grey.
TEST(HostLatency, NoImpulseReachesTheOutput) {
  const TestFolder temp;
  const char* const ways[] = {"bypass S on", "click R 255 73", "set R 5 0", "set R 0 0",
                              "set R 1 5",   "remove S",       "block 256"};
  for (const char* delay : {"44100", "176400"}) {
    for (const char* way : ways) {
      SCOPED_TRACE(std::string(way) + ", delay " + delay);
      const std::string wav = temp.Path() + "out.wav";
      const RunResult r = RunHost(
          std::string("track A stereo\nsignal A noise -40\ninsert A mevox S\ninsert A gain 12\n"
                      "insert A delay ") +
          delay + "\ninsert A mevox R\nset R 3 5\nrender 5 s\noutput A " + wav + "\n" + kClick +
          "render 2 blocks\n" + way + "\nrender 8 s\nprint R displays\n");
      ASSERT_EQ(r.status, 0) << r.err;
      const WavData out = ReadWav(wav);
      ASSERT_TRUE(out.read);
      // Uniform noise at -40 dBFS RMS peaks at -35.2 dBFS, at -23.2 behind the chain.
      EXPECT_LT(Db(PeakFrom(out, 0)), -23.0);
      EXPECT_NE(r.out.find("4\t"), std::string::npos);
      EXPECT_EQ(r.out.find("red"), std::string::npos) << r.out;
    }
  }
}

// Active off half a second into a measurement and on again 12 s later: the chain plays at
// matched level at once (the match holds while the cleared meters fill again), with no dip
// and no fade starting then.
TEST(HostLatency, ActiveOnLateGivesNoDip) {
  const TestFolder temp;
  const std::string wav = temp.Path() + "out.wav";
  const RunResult r = RunHost(
      "track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A gain -1\n"
      "insert A delay 300\ninsert A mevox R\nrender 5 s\n" + std::string(kClick) +
      "render 0.5 s\nset R 5 0\nrender 12 s\nset R 5 1\noutput A " + wav + "\nrender 1 s\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData out = ReadWav(wav);
  ASSERT_TRUE(out.read);
  double sum = 0.0;
  size_t n = 0;
  for (const auto& channel : out.samples)
    for (size_t i = 0; i < 4800; ++i, ++n) sum += double(channel[i]) * channel[i];
  // Noise at -20 dBFS RMS through -1 dB and matched, in the first 0.1 s after Active is on.
  EXPECT_NEAR(10.0 * std::log10(sum / double(n)), -20.0, 0.3);
}

// A Receiver cancelled and removed with no block between, or moved in the block its impulse
// was handed on: its Sender plays on.
TEST(HostLatency, TheSenderPlaysAfterItsReceiverLeaves) {
  const TestFolder temp;
  for (const char* leave : {"render 1 s\nclick R 255 73\nremove R\n", "set R 1 2\nremove R\n"}) {
    SCOPED_TRACE(leave);
    const std::string wav = temp.Path() + "out.wav";
    const RunResult r = RunHost(
        "track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A gain -1\n"
        "insert A delay 300\ninsert A mevox R\nrender 1 s\n" + std::string(kClick) +
        "render 1 blocks\n" + leave + "render 1 s\noutput A " + wav + "\nrender 1 s\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = ReadWav(wav);
    ASSERT_TRUE(out.read);
    EXPECT_NEAR(Db(PeakFrom(out, 0)), -16.2, 0.3);  // the noise's peak through -1 dB
  }
}

// While a measurement runs, a window change in RMS mode keeps RMS WINDOW and INVERSE grey, and
// a mode change sets their grey from the modes; a stream reset ends the measurement as a stop: button dark, the modes' greys back, the old
// Latency kept.
TEST(HostLatency, TheViewFollowsTheMeasurement) {
  const std::string head =
      "track A stereo\ninsert A mevox S\ninsert A gain -1\ninsert A delay 300\n"
      "insert A mevox R\nset R 2 123\nrender 1 s\n";
  RunResult r = RunHost(head + "set R 3 0\n" + kClick + "set R 4 500\nprint R controls\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (int control : {15, 20}) EXPECT_NE(ControlLine(r.out, control).find("dimmed"), std::string::npos) << control;
  EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t1"), std::string::npos);

  // A mode change while it runs sets the grey of both from the modes.
  r = RunHost(head + kClick + "set R 3 0\nprint R controls\nset R 3 5\nset R 9 2\nprint R controls\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string second = r.out.substr(r.out.find("\n0\t", 1) + 1);
  EXPECT_NE(ControlLine(r.out, 15).find("active"), std::string::npos) << ControlLine(r.out, 15);
  EXPECT_NE(ControlLine(r.out, 20).find("active"), std::string::npos);
  EXPECT_NE(ControlLine(second, 15).find("dimmed"), std::string::npos);
  EXPECT_NE(ControlLine(second, 20).find("dimmed"), std::string::npos);
  EXPECT_NE(ControlLine(second, 9).find("dimmed"), std::string::npos);  // the measurement's

  r = RunHost(head + kClick + "render 2 blocks\nblock 256\nrender 1 s\nprint R controls\n"
                            "print R param 2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t0"), std::string::npos);
  for (int control : {9, 10, 20, 26}) EXPECT_NE(ControlLine(r.out, control).find("active"), std::string::npos) << control;
  EXPECT_NE(ControlLine(r.out, 15).find("dimmed"), std::string::npos);  // EBU R128 SL's grey
  EXPECT_NE(r.out.find("2\tLatency\t123\t"), std::string::npos) << r.out;
}

// A measurement that cannot go on (the Receiver unlinked, its Sender bypassed by the host,
// Active off) waits with the button lit and the input passing; with the Sender gone three
// blocks in, only while its impulse may still come (176400 frames and two blocks from the
// hand-on). Linked and active again, it measures.
TEST(HostLatency, AMeasurementThatCannotGoOnPassesTheInput) {
  const TestFolder temp;
  struct Case {
    const char* before;  // before the click
    const char* after;   // three blocks after it
    const char* resume;  // lets it go on ("" : nothing can)
    size_t silentFrames;
  };
  const Case cases[] = {
      {"set R 1 0\n", "", "", 0},  // a move back would stop it
      {"bypass S on\n", "", "bypass S off\n", 0},
      {"set R 5 0\n", "", "set R 5 1\n", 0},
      {"", "remove S\n", "", 176400 + 2 * 512 - 3 * 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.after);
    const std::string wav = temp.Path() + "out.wav";
    const RunResult r = RunHost(
        std::string("track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A gain 6\n"
                    "insert A delay 300\ninsert A mevox R\nrender 1 s\n") +
        c.before + kClick + "render 3 blocks\n" + c.after + "output A " + wav +
        "\nrender 6 s\nprint R controls\n" + c.resume + "render 12 s\nprint R levels\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = ReadWav(wav);
    ASSERT_TRUE(out.read);
    EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t1"), std::string::npos) << ControlLine(r.out, 12);
    if (c.silentFrames > 0) {
      EXPECT_EQ(PeakBetween(out, 0, c.silentFrames), 0.0);
    }
    // The noise's peak through +6 dB.
    EXPECT_NEAR(Db(PeakBetween(out, c.silentFrames, 6 * 48000)), -9.2, 0.3);
    const std::string levels = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(LatencyOf(levels), *c.resume ? 300 : 0) << levels;
  }
}

// The host bypasses the Receiver during a measurement: its Sender passes its input again,
// whether the last request was the impulse (which alone gets out) or silence.
TEST(HostLatency, ASenderWhoseReceiverStoppedPassesItsInput) {
  const TestFolder temp;
  for (const char* wait : {"", "render 1 blocks\n"}) {
    SCOPED_TRACE(*wait ? "after the impulse" : "the impulse asked for");
    const std::string wav = temp.Path() + "out.wav";
    const RunResult r = RunHost(
        std::string("track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A gain 6\n"
                    "insert A mevox R\nrender 1 s\n") +
        kClick + "render 1 blocks\n" + wait + "bypass R on\noutput A " + wav + "\nrender 2 s\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const WavData out = ReadWav(wav);
    ASSERT_TRUE(out.read);
    EXPECT_LE(FramesAtLeast(out, 1.5), *wait ? 0 : 1);  // the impulse is 2.0 behind the chain
    EXPECT_NEAR(Db(PeakBetween(out, 1024, out.Frames())), -9.2, 0.3);
  }
}

// What gave a confident wrong latency: programme that repeats at the spacing of the
// confirming impulse (a click track in a +12 dB chain, a tone on a Receiver with no path from
// its Sender), a restart while the stopped measurement's impulse was on its way, a chain
// longer than the delay lines. Each measures the chain or keeps the Latency, and once the
// measurement has ended no impulse of it comes out.
TEST(HostLatency, NoWrongLatencyFromPeriodicProgrammeRestartsOrLongChains) {
  const TestFolder temp;
  const std::string clicks = temp.Path() + "clicks.wav";
  std::vector<float> train(static_cast<size_t>(48000 * 8), 0.0f);
  for (size_t i = 0; i < train.size(); i += 1024) train[i] = 0.3f;
  ASSERT_TRUE(WriteWav(clicks, {train}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  struct Case {
    const char* name;
    std::string script;  // up to the click, which the case's `then` follows
    std::string then;
    std::vector<int> expected;  // the Latency afterwards: one of these
  };
  const std::string clickChain = "track A mono\nsignal A file " + clicks +
                                 "\ninsert A mevox S\ninsert A gain 12\ninsert A delay ";
  const std::string noiseChain =
      "track A stereo\nsignal A noise -40\ninsert A mevox S\ninsert A gain 3\ninsert A delay ";
  const Case cases[] = {
      {"clicks, chain of 176000",
       clickChain + "176000\ninsert A mevox R\nset R 9 0\nset R 2 12345\nrender 400 blocks\n",
       "render 25 s\n", {12345, 176000}},
      {"clicks, chain of 44100",
       clickChain + "44100\ninsert A mevox R\nset R 9 0\nset R 2 12345\nrender 101 blocks\n",
       "render 25 s\n", {12345, 44100}},
      {"a tone on the Receiver's track, no path",
       "block 32\ntrack A stereo\ninsert A mevox S\ntrack B stereo\nsignal B sine 375 -6\n"
       "insert B mevox R\nset R 2 12345\nrender 100 blocks\n",
       "render 25 s\n", {12345}},
      {"a restart, chain of 170000",
       noiseChain + "170000\ninsert A mevox R\nset R 2 12345\nrender 400 blocks\n",
       "render 167 blocks\n" + std::string(kClick) + kClick + "render 25 s\n", {170000}},
      {"a restart, chain of 44100",
       noiseChain + "44100\ninsert A mevox R\nset R 2 12345\nrender 400 blocks\n",
       "render 44 blocks\n" + std::string(kClick) + kClick + "render 25 s\n", {44100}},
      {"a chain of 177000",
       "track A stereo\ninsert A mevox S\ninsert A gain 12\ninsert A delay 177000\n"
       "insert A mevox R\nset R 2 1234\nrender 1 s\n",
       "render 25 s\n", {1234}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = temp.Path() + "out.wav";
    // The Receiver's track.
    const char* track = c.script.find("insert B mevox R") != std::string::npos ? "B" : "A";
    const RunResult r = RunHost(c.script + "output " + track + " " + wav + "\n" + kClick +
                                c.then + "print R levels\nprint R controls\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const int latency = LatencyOf(r.out.substr(0, r.out.find('\n')));
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), latency), c.expected.end())
        << latency;
    EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t0"), std::string::npos);
    // The impulse is 4.0 or 1.4 behind the chain, the programme's peak 1.2 at most.
    const WavData out = ReadWav(wav);
    ASSERT_TRUE(out.read);
    EXPECT_LT(PeakFrom(out, 0), 1.25);
  }
}

// Pulses of 1.0 alternately 1024 and 1536 frames apart, `frames` long.
std::vector<float> PulseTrain(size_t frames) {
  std::vector<float> train(frames, 0.0f);
  for (size_t i = 0, k = 0; i < frames; i += k++ % 2 ? 1536 : 1024) train[i] = 1.0f;
  return train;
}

// A swung hi-hat loop: the same hit of 1400 frames of white noise at -8 dBFS RMS, then gaps of
// 5 and 6 blocks of 2048 frames in turn, `frames` long.
std::vector<float> SwungHiHat(size_t frames) {
  std::vector<float> hit(1400);
  uint32_t h = 7u;
  for (float& x : hit) {
    h = h * 1664525u + 1013904223u;
    x = float((double(h) / 4294967295.0 * 2.0 - 1.0) * std::sqrt(3.0) * std::pow(10.0, -8.0 / 20.0));
  }
  std::vector<float> loop(frames, 0.0f);
  for (size_t i = 0, k = 0; i < frames; i += (k++ % 2 ? 6 : 5) * 2048)
    for (size_t j = 0; j < hit.size() && i + j < frames; ++j) loop[i + j] = hit[j];
  return loop;
}

// Rhythm that passed for a latency: a train of two equal pulses a period, 2 then 3 blocks
// apart, still in a +3 dB chain at the click; the same train through a chain longer than the
// delay lines; a swung hi-hat on a Receiver with no path from its Sender. The first measures
// the chain, with no impulse of its own heard after it, the others keep the Latency.
TEST(HostLatency, NoRhythmIsTakenForALatency) {
  const TestFolder temp;
  const std::string train = temp.Path() + "train.wav", longTrain = temp.Path() + "long.wav",
                    hats = temp.Path() + "hats.wav";
  ASSERT_TRUE(WriteWav(train, {PulseTrain(122368)}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ASSERT_TRUE(WriteWav(longTrain, {PulseTrain(1440000)}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ASSERT_TRUE(WriteWav(hats, {SwungHiHat(48000 * 30)}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  struct Case {
    const char* name;
    std::string script;  // up to the click
    int expected;
  };
  const std::string trainChain = "block 512\ntrack A mono\nsignal A file ";
  const Case cases[] = {
      {"the train through delay 100000",
       trainChain + train + "\ninsert A mevox S\ninsert A gain 3\ninsert A delay 100000\n"
                            "insert A mevox R\nset R 2 1234\nrender 239 blocks\n",
       100000},
      {"the train through delay 200000",
       trainChain + longTrain + "\ninsert A mevox S\ninsert A gain 3\ninsert A delay 200000\n"
                                "insert A mevox R\nset R 2 1234\nrender 504 blocks\n",
       1234},
      {"a swung hi-hat, no path",
       "block 2048\ntrack A stereo\nsignal A noise -20\ninsert A mevox S\ntrack B mono\n"
       "signal B file " + hats + "\ninsert B mevox R\nset R 2 7\nrender 29 blocks\n",
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = temp.Path() + "out.wav";
    const char* track = c.expected == 7 ? "B" : "A";
    const RunResult r = RunHost(c.script + "output " + track + " " + wav + "\n" + kClick +
                                "render 25 s\nprint R levels\nprint R controls\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LatencyOf(r.out.substr(0, r.out.find('\n'))), c.expected) << r.out;
    EXPECT_NE(ControlLine(r.out, 12).find("\tactive\t0"), std::string::npos);
    if (c.expected == 100000) {
      // The train left the chain during the measurement, and every impulse (1.4) came back
      // in it: the last on the fade-in's first frame, 1/240000 of it.
      const WavData out = ReadWav(wav);
      ASSERT_TRUE(out.read);
      EXPECT_LT(PeakFrom(out, 0), 1e-5);
    }
  }
}

// RMS in dBFS of a file's first channel over `frames` frames from `from`.
double RmsDb(const WavData& wav, size_t from, size_t frames) {
  double sum = 0.0;
  for (size_t i = from; i < from + frames; ++i) sum += double(wav.samples[0][i]) * wav.samples[0][i];
  return 10.0 * std::log10(sum / double(frames));
}

// A stop inside the lead-in (blocks of 64, a second click one block after the first), before
// any impulse was handed on: no impulse's mute, and the output fades in over 5 s from the stop.
TEST(HostLatency, AStopInTheLeadInFadesIn) {
  const TestFolder temp;
  const std::string wav = temp.Path() + "out.wav";
  const RunResult r = RunHost(
      std::string("block 64\ntrack A stereo\nsignal A noise -20\ninsert A mevox S\n"
                  "insert A gain -6\ninsert A mevox R\nset R 9 0\nrender 1 s\noutput A ") +
      wav + "\n" + kClick + "render 1 blocks\n" + kClick + "render 6 s\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData out = ReadWav(wav);
  ASSERT_TRUE(out.read);
  // The measurement's block, and the next, in which the Sender learns of the stop.
  EXPECT_EQ(PeakBetween(out, 0, 128), 0.0);
  EXPECT_GT(PeakBetween(out, 128, 192), 0.0);
  // The fade's gain k / 240000 on the k-th frame after the stop, on noise at -26 dBFS.
  for (double seconds : {1.0, 2.5, 5.5}) {
    SCOPED_TRACE(seconds);
    const size_t at = size_t(seconds * 48000) + 64;
    const double gain = std::min(1.0, seconds / 5.0);
    EXPECT_NEAR(RmsDb(out, at - 480, 960), -26.0 + 20.0 * std::log10(gain), 0.5);
  }
}

}  // namespace
