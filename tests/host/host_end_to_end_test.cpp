// The session host as its users run it: the default session, the example scripts, the
// command line and bad input, each through the mevox-host program and the real bundle.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "host/default_session.h"
#include "host/session.h"
#include "support/session_runner.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A word for the shell, quoted.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs mevox-host with the given arguments (each quoted here) from the folder cwd.
RunResult RunHostWith(const std::vector<std::string>& args, const std::string& cwd) {
  const TestFolder folder;
  const std::string base = folder.Path() + "run";
  std::string command = "cd " + Quoted(cwd) + " && " + Quoted(MEVOX_HOST_EXE);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " >" + Quoted(base + ".out") + " 2>" + Quoted(base + ".err") + " </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(base + ".out"),
          ReadText(base + ".err")};
}

// The number after a line's label in the summary, e.g. "Gain difference found: 6.00 dB".
double After(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The width and height a PNG file's header gives; 0 0 when it is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = ReadText(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  const auto word = [&](size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
    return value;
  };
  return {word(16), word(20)};
}

std::string ExamplesFolder() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "host" /
          "examples")
      .string();
}

// The default session finds the chain's delay and gain, matches the level, leaves exactly its
// five files, and its saved session opens again in a fresh host as it was saved.
TEST(HostEndToEnd, DefaultSessionFindsTheChainAndLeavesItsFiles) {
  const TestFolder temp;
  const std::string out = temp.Path() + "made/here";
  const RunResult r = RunHostWith({"--out", out}, temp.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Chain: gain +6.0 dB, delay 300 samples (not reported)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Latency measured: 300 samples (chain's real delay: 300)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NEAR(After(r.out, "Gain difference found: "), 6.0, 0.05) << r.out;
  EXPECT_NEAR(After(r.out, "Level after matching: "), After(r.out, "dBFS RMS (input: "), 0.1);
  EXPECT_NEAR(After(r.out, "dBFS RMS (input: "), -20.0, 0.1);
  EXPECT_LT(After(r.out, "Delta, input minus matched output: "), -60.0);
  EXPECT_NEAR(After(r.out, "recalled "), 6.0, 0.05);
  EXPECT_NE(r.out.find("Saved session reloads equal: yes\n"), std::string::npos);
  for (const char* name : {kDefaultOutputWav, kDefaultSenderPng, kDefaultReceiverPng,
                           kDefaultSessionFile, kDefaultReport})
    EXPECT_NE(r.out.find("  " + out + "/" + name + "  ("), std::string::npos) << name;

  EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"receiver-output.wav", "receiver.png",
                                                        "report.txt", "sender.png",
                                                        "session.mevox"}));
  const WavData wav = ReadWav(out + "/" + kDefaultOutputWav);
  ASSERT_TRUE(wav.read);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 48000);
  EXPECT_EQ(wav.Frames(), 12u * 48000u);
  EXPECT_EQ(PngSize(out + "/" + kDefaultSenderPng), std::make_pair(424, 610));
  EXPECT_EQ(PngSize(out + "/" + kDefaultReceiverPng), std::make_pair(424, 610));
  // The report: the findings, then a row of the six displays for every second.
  const std::string report = ReadText(out + "/" + kDefaultReport);
  EXPECT_NE(report.find("Latency measured: 300 samples"), std::string::npos);
  EXPECT_TRUE(std::regex_search(
      report, std::regex("\n  1 s  PDC clicked: latency measured +( +-?[0-9.]+[ *]){6}\n")))
      << report;
  EXPECT_NE(report.find("\n 12 s  "), std::string::npos);

  // A fresh host opens the saved session: both instances as saved, chunk for chunk.
  const std::string saved = out + "/" + kDefaultSessionFile;
  const RunResult reopened = RunHost("load " + saved + "\ncompare Sender " + saved +
                                     "\ncompare Receiver " + saved + "\nsave " + temp.Path() +
                                     "again.mevox\nprint Receiver param Latency\n");
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_EQ(reopened.out, "equal\nequal\n2\tLatency\t300\t300\n");
  EXPECT_EQ(ReadText(temp.Path() + "again.mevox"), ReadText(saved));
}

// Every script of host/examples runs; what each shows is what its comment says.
TEST(HostEndToEnd, ExampleScriptsRunAndShowWhatTheySay) {
  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(ExamplesFolder()))
    scripts.push_back(entry.path().filename().string());
  std::sort(scripts.begin(), scripts.end());
  ASSERT_FALSE(scripts.empty());
  for (const std::string& name : scripts) {
    SCOPED_TRACE(name);
    const TestFolder temp;
    const RunResult r = RunHostWith({"--out", temp.Path(), ExamplesFolder() + "/" + name}, "/");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream printed(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    if (name == "matched_pair_pictures.txt") {
      // Six displays; the post-FX gain one shows the 6 dB the chain took away.
      ASSERT_EQ(lines.size(), 6u);
      EXPECT_EQ(lines[5], "5\t6.0\tgrey");
      EXPECT_EQ(PngSize(temp.Path() + "sender.png"), std::make_pair(424, 610));
      EXPECT_EQ(PngSize(temp.Path() + "receiver.png"), std::make_pair(424, 610));
    } else if (name == "measure_and_match.txt") {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "2\tLatency\t480\t480");
      double pre = 0, post = 0, gain = 0;
      int latency = 0;
      std::istringstream(lines[1]) >> pre >> post >> gain >> latency;
      EXPECT_NEAR(gain, -4.5, 0.05);
      EXPECT_EQ(latency, 480);
      const WavData wav = ReadWav(temp.Path() + "matched.wav");
      ASSERT_TRUE(wav.read);
      EXPECT_EQ(wav.Frames(), 10u * 48000u);
    } else if (name == "save_and_reload.txt") {
      // The settings before the save, the same after the load, and both states equal.
      ASSERT_EQ(lines.size(), 8u);
      EXPECT_EQ(lines[0], "3\tMeasure Mode\t1\tRMS Averaged");
      EXPECT_EQ(lines[1], "9\tMatch Mode\t0\t0");
      EXPECT_NEAR(std::strtod(lines[2].c_str() + lines[2].find('\t', 3) + 1, nullptr), 3.0, 0.05);
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                std::vector<std::string>(lines.begin() + 3, lines.begin() + 6));
      EXPECT_EQ(lines[6], "equal");
      EXPECT_EQ(lines[7], "equal");
    } else {
      ADD_FAILURE() << "no expectations for this example";
    }
  }
}

TEST(HostCommandLine, HelpVersionAndBadArguments) {
  const TestFolder temp;
  const RunResult help = RunHostWith({"--help"}, temp.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: mevox-host [--out DIR] [SCRIPT]\n", 0), 0u);
  for (const Session::Command& command : Session::Commands())
    EXPECT_NE(help.out.find("  " + command.usage + "\n      " + command.does + "\n"),
              std::string::npos)
        << command.name;
  const RunResult version = RunHostWith({"--version"}, temp.Path());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("mevox-host [0-9]+\\.[0-9]+\\.[0-9]+\n")));

  const std::string usage = "usage: mevox-host [--out DIR] [SCRIPT]\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kBad[] = {
      {{"--loud"}, "mevox-host: unknown option '--loud'\n" + usage +
                       "(mevox-host --help lists the script commands)\n"},
      {{"--out"}, "mevox-host: --out needs a folder\n" + usage},
      {{"--out="}, "mevox-host: --out needs a folder\n" + usage},
      {{"--out", "a", "--out", "b"}, "mevox-host: --out is given twice\n" + usage},
      {{"one.txt", "two.txt"}, "mevox-host: one script at a time\n" + usage},
      {{"--out", "/proc/none/here"},
       "cannot make the folder /proc/none/here: No such file or directory\n"},
  };
  for (const auto& c : kBad) {
    const RunResult r = RunHostWith(c.args, temp.Path());
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Nothing of the failed runs landed in the folder they ran from.
  EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{});
}

// With --out, a script's relative paths are taken from the folder, made on the way; a script
// named relative to where the host starts is found there.
TEST(HostCommandLine, OutFolderHoldsTheScriptsFiles) {
  const TestFolder temp;
  WriteText(temp.Path() + "s.txt",
            "track A mono\nsignal A sine 1000 -6\noutput A tone.wav\nrender 10 blocks\n");
  const RunResult r = RunHostWith({"--out=deep/er", "s.txt"}, temp.Path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FolderNames(temp.Path() + "deep/er"), std::vector<std::string>{"tone.wav"});
  EXPECT_EQ(ReadWav(temp.Path() + "deep/er/tone.wav").Frames(), 5120u);
  // A file in the folder's place.
  WriteText(temp.Path() + "file", "x");
  const RunResult refused = RunHostWith({"--out", "file", "s.txt"}, temp.Path());
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "cannot make the folder file: it is not a folder\n");
}

// A long render tells how far it got, on the line it overwrites; a short one says nothing.
TEST(HostProgress, ALongRenderReportsHowFarItGot) {
  FakeBundle bundle;
  std::vector<ScriptLine> lines;
  std::string error;
  int errorLine = 0;
  ASSERT_TRUE(SplitScript("track A mono\nrender 2 s\nrender 1000 blocks\n", &lines, &error,
                          &errorLine));
  std::ostringstream out, progress;
  {
    Session session(&bundle, out);
    session.ShowProgress(&progress, 0.0);
    ASSERT_TRUE(session.Run(lines, &error)) << error;
  }
  const std::string text = progress.str();
  EXPECT_EQ(text.rfind("\rline 2: rendered ", 0), 0u) << text;
  EXPECT_NE(text.find("\rline 2: rendered 2.0 of 2.0 s (100%)\n\rline 3: "), std::string::npos)
      << text;
  const std::string last = "\rline 3: rendered 10.7 of 10.7 s (100%)\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  std::ostringstream quiet;
  {
    Session session(&bundle, out);
    session.ShowProgress(&quiet, 3600.0);
    ASSERT_TRUE(session.Run(lines, &error)) << error;
  }
  EXPECT_EQ(quiet.str(), "");
}

// Input the host cannot use stops the run with a message that names the problem and exit
// status 2, and leaves the files the run would have written as they were.
TEST(HostBadInput, NamesTheProblemAndOverwritesNothing) {
  const TestFolder temp;
  const std::string dir = temp.Path();
  std::vector<float> ramp(48000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 100) / 100.0f;
  ASSERT_TRUE(WriteWav(dir + "good.wav", {ramp}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteWav(dir + "good.flac", {ramp}, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteWav(dir + "44k.wav", {ramp}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  const std::string wav = ReadText(dir + "good.wav");
  const std::string flac = ReadText(dir + "good.flac");
  WriteText(dir + "cut.wav", wav.substr(0, 2000));
  WriteText(dir + "cut.flac", flac.substr(0, flac.size() / 4));
  WriteText(dir + "text.wav", "these are words, not audio\n");
  ASSERT_TRUE(RunSession("track A stereo\ninsert A gain 2 G\nsave " + dir + "good.mevox\n").ok);
  std::string damaged = ReadText(dir + "good.mevox");
  damaged[damaged.find("gain\tG\t2") + 7] = '3';
  WriteText(dir + "damaged.mevox", damaged);
  const std::string cutWavSize = std::to_string(2000 - 44);

  const struct {
    std::string line, err;
  } kCases[] = {
      {"signal A file " + dir + "none.wav",
       "3: cannot read " + dir + "none.wav: No such file or directory\n"},
      {"signal A file " + dir + "text.wav", "3: cannot read " + dir + "text.wav: "},
      {"signal A file " + dir, "3: cannot read " + dir + ": it is a folder\n"},
      {"signal A file " + dir + "cut.wav",
       "3: " + dir + "cut.wav is cut short: its header gives 96000 bytes of audio, the file "
       "holds " + cutWavSize + "\n"},
      {"signal A file " + dir + "cut.flac",
       "3: " + dir + "cut.flac is cut short: it ends before the 48000 frames its header gives\n"},
      {"signal A file " + dir + "44k.wav",
       "3: " + dir + "44k.wav is at 44100 Hz, the session at 48000 Hz\n"},
      {"load " + dir + "damaged.mevox",
       "3: " + dir + "damaged.mevox: the saved session is damaged: its checksum does not match\n"},
      {"load " + dir + "good.wav",
       "3: " + dir + "good.wav: not a saved session of this host\n"},
      {"rendr 1 s", "3: unknown command 'rendr'\n"},
      {"render 1 s\nsignal A sine 1000 dB", "4: a level is a number of dBFS up to 24\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    WriteText(dir + "out.wav", "the last good render");
    WriteText(dir + "kept.mevox", "the last good session");
    const RunResult r = RunHost("track A stereo\noutput A " + dir + "out.wav\n" + c.line +
                                "\nrender 1 s\nsave " + dir + "kept.mevox\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(ReadText(dir + "out.wav"), "the last good render");
    EXPECT_EQ(ReadText(dir + "kept.mevox"), "the last good session");
    EXPECT_EQ(PartialFileNames(dir), std::vector<std::string>{});
  }
  // The whole files play.
  for (const char* name : {"good.wav", "good.flac"})
    EXPECT_EQ(RunHost("track A mono\nsignal A file " + dir + name + "\nrender 1 s\n").status, 0)
        << name;
}

// The largest finite samples through a -3 dB chain, matched up by 20 dB by hand: the
// Receiver's output lies beyond float's range and comes out at its largest finite value.
TEST(HostEndToEnd, OutputBeyondFloatsRangeStaysFinite) {
  const TestFolder temp;
  const std::string dir = temp.Path();
  std::vector<float> loud(4800);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2 ? -1.0f : 1.0f) * 3.4028234e38f;
  ASSERT_TRUE(WriteWav(dir + "loud.wav", {loud}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  const RunResult r = RunHost("track A mono\nsignal A file " + dir +
                              "loud.wav\ninsert A mevox S\ninsert A gain -3\ninsert A mevox R\n"
                              "set R 9 0\nset R GainDiff_store -20\noutput A " + dir +
                              "out.wav\nrender 0.1 s\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData out = ReadWav(dir + "out.wav");
  ASSERT_TRUE(out.read);
  ASSERT_EQ(out.Frames(), 4800u);
  for (float x : out.samples[0]) ASSERT_EQ(std::fabs(x), 3.4028234e38f);
}

}  // namespace
