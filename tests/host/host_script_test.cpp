#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>

#include "host/script.h"
#include "support/session_runner.h"

namespace {

TEST(HostScript, FourInsertsPairUp) {
  const RunResult r = RunHost(
      "track A stereo\n"
      "insert A mevox S1\ninsert A mevox R1\ninsert A mevox S2\ninsert A mevox R2\n"
      "print S1 param 0\nprint R1 param 0\nprint S2 param \"Plugin Mode\"\nprint R2 param 0\n"
      "print R2 param 1\nprint table\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\tPlugin Mode\t0\tSender\n"
            "0\tPlugin Mode\t1\tReceiver\n"
            "0\tPlugin Mode\t0\tSender\n"
            "0\tPlugin Mode\t1\tReceiver\n"
            "1\tLink\t2\t2\n"
            "1\t1\t1\n"
            "2\t1\t1\n");
}

TEST(HostScript, SetReachesTheInstanceAsAutomation) {
  const RunResult r = RunHost(
      "rate 44100\nblock 128\ntrack \"Lead Vox\" mono\ninsert \"Lead Vox\" mevox \"My S\"\n"
      "set \"My S\" \"RefLevel\" -12.3   # a comment\n"
      "set \"My S\" 4 2500.7\nrender 3 blocks\nrender 0.5 s\n"
      "print \"My S\" param 6\nprint \"My S\" param \"RMS Window\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\tRefLevel\t-12.3\t-12.3\n4\tRMS Window\t2501\t2501\n");
}

TEST(HostScript, PrintParamsListsAllThirtyFive) {
  const RunResult r = RunHost("track A stereo\ninsert A mevox S\nprint S params\n");
  ASSERT_EQ(r.status, 0) << r.err;
  int lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 35);
  EXPECT_NE(r.out.find("34\tBalanceGainDiff\t0\toff\n"), std::string::npos);
}

TEST(HostScript, BadLinesStopWithTheirNumberBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"track A stereo\nfly away\n", "2: unknown command 'fly'\n"},
      {"track A stereo\ninsert A mevox S\nset S 6 loud\n", "3: value 'loud' is not a number\n"},
      {"track A stereo\ninsert A mevox S\nset S \"Nope\" 1\n", "3: unknown parameter 'Nope'\n"},
      {"track A stereo\ninsert A mevox S\nprint T params\n", "3: unknown instance 'T'\n"},
      {"track A stereo\ninsert A mevox S\nset S 35 1\n", "3: no parameter 35\n"},
      {"track A sideways\n", "1: usage: track NAME stereo|mono\n"},
      {"\n\ntrack \"A stereo\n", "3: unterminated quote\n"},
      {"render 2.5 blocks\n", "1: a number of blocks is whole\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunHost(c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err, c.error) << c.script;
  }
  // A form error late in the script stops the run before any line has printed.
  const RunResult r = RunHost("track A stereo\ninsert A mevox S\nprint table\nblock zero\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

// A name no earlier line can have made stops the run before anything runs: a misspelt name
// after a long render must not cost the render and its files. Lines are followed in order, so
// a name used before the line that makes it, or after a remove, is unknown; and so is a name
// of the wrong kind for its command.
TEST(HostScriptNames, UnknownNamesStopTheRunBeforeItStarts) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  // Runs, prints and writes, so that a stop later on that came at its line would show.
  const std::string head = "track A mono\ninsert A mevox S\ninsert A gain 1 G\noutput A " + dir +
                           "a.wav\nprint S params\nrender 2 blocks\n";
  struct Case {
    std::string lines;
    std::string error;
  } cases[] = {
      {"print Recevier levels\n", "7: unknown instance 'Recevier'"},
      {"set S 0 1\nremove S\nset S 0 1\n", "9: unknown instance 'S'"},
      {"print N params\ninsert A mevox N\n", "7: unknown instance 'N'"},
      {"remove G\nbypass G on\n", "8: unknown insert 'G'"},
      {"remove S\nremove S\n", "8: unknown insert 'S'"},
      {"set G 0 1\n", "7: 'G' is not a plug-in instance"},
      {"click G 1 1\n", "7: 'G' is not a plug-in instance"},
      {"editor G " + dir + "g.png\n", "7: 'G' is not a plug-in instance"},
      {"compare G " + dir + "s.mxs\n", "7: 'G' is not a plug-in instance"},
      {"print A identity\n", "7: unknown instance 'A'"},
      {"bypass A on\n", "7: unknown insert 'A'"},
      {"signal S silence\n", "7: unknown track 'S'"},
      {"output B " + dir + "b.wav\ntrack B mono\n", "7: unknown track 'B'"},
      {"insert B delay 1 D\n", "7: unknown track 'B'"},
      {"track A stereo\n", "7: track 'A' exists already"},
      {"insert A delay 1 S\n", "7: insert 'S' exists already"},
      {"track \"\" stereo\n", "7: a track's name cannot be empty"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(head + c.lines);
    EXPECT_EQ(r.error, c.error) << c.lines;
    EXPECT_EQ(r.out, "") << c.lines;
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{}) << c.lines;
  }
  // What a line makes, a later line may name; a removed name may be made again.
  const SessionResult r = RunSession(head +
                                     "remove S\ninsert A mevox S\nset S 0 1\nremove G\n"
                                     "track B stereo\ninsert B gain 2 G\nbypass G on\n"
                                     "signal B silence\n");
  EXPECT_TRUE(r.ok) << r.error;
}

// After a load whose file can be read before the run, its names are the session's; after one
// that cannot be (or that an earlier line writes first), names are checked as their lines run.
TEST(HostScriptNames, ALoadBringsTheNamesOfItsFile) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string saved = dir + "s.mxs";
  ASSERT_TRUE(RunSession("track T mono\ninsert T gain 1 G\nsave " + saved + "\n").ok);
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {"track A mono\ninsert A mevox S\nprint S params\nload " + saved + "\nprint S params\n",
       "5: unknown instance 'S'"},
      // Its plain inserts are no instances, found before the print ahead of them runs.
      {"track A mono\ninsert A mevox S\nprint S params\nload " + saved + "\nset G 0 1\n",
       "5: 'G' is not a plug-in instance"},
      {"print table\nload " + saved + "\ntrack T stereo\n", "3: track 'T' exists already"},
      {"print table\nload " + saved + "\nremove G\nbypass G on\n", "4: unknown insert 'G'"},
  };
  for (const Case& c : cases) {
    FakeBundle bundle;
    const SessionResult r = RunSession(c.script, &bundle);
    EXPECT_EQ(r.error, c.error) << c.script;
    EXPECT_EQ(r.out, "") << c.script;
    EXPECT_EQ(bundle.mCreated, 0) << c.script;
  }
  // Its tracks replace the earlier ones, whose names are free again.
  const SessionResult loaded = RunSession("track A mono\ninsert A gain 1 H\nload " + saved +
                                          "\nbypass G on\nsignal T noise -20\nrender 1 blocks\n"
                                          "track A stereo\ninsert A gain 2 H\n");
  EXPECT_TRUE(loaded.ok) << loaded.error;
  // A file the script saves before it loads it holds its names only once the save has run.
  const std::string again = dir + "again.mxs";
  ASSERT_TRUE(RunSession("track Old mono\nsave " + again + "\n").ok);
  ASSERT_EQ(symlink("again.mxs", (dir + "link.mxs").c_str()), 0);
  for (const std::string& load : {again, dir + "link.mxs"}) {
    const SessionResult r = RunSession("track A mono\ninsert A gain 0 New\nsave " + dir +
                                       "./again.mxs\nload " + load + "\nbypass New on\n");
    EXPECT_TRUE(r.ok) << r.error;
  }
  // A file that cannot be read as a session before the run leaves its names to the run.
  std::ofstream(dir + "foreign.mxs") << "RIFF";
  const SessionResult r = RunSession("track A mono\ninsert A mevox S\nprint S params\nload " + dir +
                                     "foreign.mxs\nprint X params\n");
  EXPECT_EQ(r.error, "4: " + dir + "foreign.mxs: not a saved session of this host");
  EXPECT_NE(r.out, "");
}

// The reproducer as a user meets it: the misspelt name is refused at once, before the render.
TEST(HostScriptNames, AMisspeltNameAfterALongRenderStopsTheRunAtOnce) {
  const TestFolder folder;
  const std::string output = "output A " + folder.Path() + "ten.wav\n";
  const RunResult r =
      RunHost("track A stereo\ninsert A mevox S\ninsert A mevox Receiver\n" + output +
              "print Receiver levels\nrender 60 s\nprint Recevier levels\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "7: unknown instance 'Recevier'\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{});
}

// What the bundle declares and the files on disk are known before the run too: a parameter the
// plug-in does not have, a point outside its editor, a sine the rate in force cannot carry, a
// file to read that is not there and that no earlier line writes. Each stops the run before
// the render ahead of it, with the message its line would give.
TEST(HostScriptChecks, MistakesVisibleBeforeTheRunStopItBeforeItStarts) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string at44 = dir + "at44.mxs";
  ASSERT_TRUE(RunSession("rate 44100\ntrack T mono\nsave " + at44 + "\n").ok);
  const std::string head = "track A mono\ninsert A mevox S\ninsert A mevox R\nprint R params\n"
                           "output A " + dir + "a.wav\nrender 1 s\n";
  const std::string none = dir + "none.wav";
  struct Case {
    std::string lines;
    std::string error;
  } cases[] = {
      {"print R param \"Mach Mode\"\n",
       "7: unknown parameter 'Mach Mode' (did you mean 'Match Mode'?)"},
      {"set R \"Mach Mode\" 1\n", "7: unknown parameter 'Mach Mode' (did you mean 'Match Mode'?)"},
      {"print R param latency\n", "7: unknown parameter 'latency' (did you mean 'Latency'?)"},
      {"print R param \"Match Moods\"\n", "7: unknown parameter 'Match Moods' (did you mean 'Match Mode'?)"},
      {"print R param Mode\n", "7: unknown parameter 'Mode'"},
      {"print R param Match Mode\n",
       "7: a name with blanks goes in double quotes: print R param \"Match Mode\""},
      {"set R Match Mode 1\n",
       "7: a name with blanks goes in double quotes: set R \"Match Mode\" 1"},
      {"print R param 999\n", "7: no parameter 999"},
      {"set R 35 1\n", "7: no parameter 35"},
      {"set R \"9\" 1\n", "7: unknown parameter '9'"},
      {"click S 500 10\n", "7: (500, 10) lies outside the editor of 'S' (424 by 610)"},
      {"dblclick S 424 0\n", "7: (424, 0) lies outside the editor of 'S' (424 by 610)"},
      {"drag S 0 610 -5\n", "7: (0, 610) lies outside the editor of 'S' (424 by 610)"},
      {"wheel R -1 5 1\n", "7: (-1, 5) lies outside the editor of 'R' (424 by 610)"},
      {"click R 10 -5\n", "7: (10, -5) lies outside the editor of 'R' (424 by 610)"},
      {"action R 99\n",
       "7: action 99 is not one of the plug-in's (its actions: 36, 38, 39, 40, 41, 42, 43, 44)"},
      {"action S 37\n",
       "7: action 37 is not one of the plug-in's (its actions: 36, 38, 39, 40, 41, 42, 43, 44)"},
      {"signal A sine 30000 -6\n", "7: a sine of 30000 Hz is not below half the rate 48000"},
      {"signal A sine 24000 -6\n", "7: a sine of 24000 Hz is not below half the rate 48000"},
      {"signal A sine 20000 0\nrate 32000\n",
       "8: track 'A': a sine of 20000 Hz is not below half the rate 32000"},
      {"rate 44100\n", "7: track 'A' is writing " + dir + "a.wav at 48000 Hz"},
      {"load " + dir + "none.mxs\n",
       "7: cannot read " + dir + "none.mxs: No such file or directory"},
      {"compare R " + dir + "none.mxs\n",
       "7: cannot read " + dir + "none.mxs: No such file or directory"},
      {"signal A file " + none + "\n", "7: cannot read " + none + ": No such file or directory"},
      {"signal A file " + dir + "at44.mxs/x.wav\n",
       "7: cannot read " + dir + "at44.mxs/x.wav: Not a directory"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunHost(head + c.lines);
    EXPECT_EQ(r.status, 2) << c.lines;
    EXPECT_EQ(r.err, c.error + "\n") << c.lines;
    EXPECT_EQ(r.out, "") << c.lines;
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"at44.mxs"}) << c.lines;
  }
  // The rate in force is the one the lines before set, a loaded session's included.
  struct Rated {
    std::string script;
    std::string error;
  } rated[] = {
      {"rate 44100\ntrack A mono\nprint table\nsignal A sine 23000 0\n",
       "4: a sine of 23000 Hz is not below half the rate 44100"},
      {"print table\nload " + at44 + "\nsignal T sine 23000 0\n",
       "3: a sine of 23000 Hz is not below half the rate 44100"},
  };
  for (const Rated& c : rated) {
    const RunResult r = RunHost(c.script);
    EXPECT_EQ(r.err, c.error + "\n") << c.script;
  }
  // The rate in force lets through what it carries: a loaded session's, and a rate change once
  // the sine that could not take it has given way to noise.
  const std::string at96 = dir + "at96.mxs";
  ASSERT_TRUE(RunSession("rate 96000\ntrack T mono\nsave " + at96 + "\n").ok);
  for (const std::string& script :
       {"print table\nload " + at96 + "\nsignal T sine 30000 0\nrender 1 blocks\n",
        std::string("track T mono\nsignal T sine 20000 -6\nsignal T noise -20\nrate 32000\n"
                    "render 1 blocks\n")}) {
    const RunResult r = RunHost(script);
    EXPECT_EQ(r.status, 0) << script << r.err;
  }
  // A rate change a played file cannot take is the run's to find, and names the track.
  ASSERT_TRUE(WriteWav(dir + "at48.wav", {{0.5f}}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  EXPECT_EQ(RunHost("track T mono\nsignal T file " + dir + "at48.wav\nrate 44100\n").err,
            "3: track 'T': " + dir + "at48.wav is at 48000 Hz, the session at 44100 Hz\n");
  // Their edges, and files that earlier lines write, run.
  const RunResult r = RunHost(
      "track A mono\ninsert A mevox S\ninsert A mevox R\nclick S 423 609\nwheel S 0 0 1\n"
      "signal A sine 23999 0\nrate 96000\nsignal A sine 30000 -6\nset R 34 0\n"
      "print R param \"Match Mode\"\nsave " + dir + "s.mxs\nload " + dir + "s.mxs\n"
      "compare R " + dir + "s.mxs\noutput A " + dir + "a.wav\nrender 1 blocks\n"
      "output A " + dir + "b.wav\nsignal A file " + dir + "a.wav\nrender 1 blocks\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "9\tMatch Mode\t1\t1\nequal\n");
}

// The check knows which outputs are open at each line and what stands at each written name: a
// file an output still writes is not played (by any spelling or link), loaded over or written
// by a second writer; a writer into a folder that is not there, over a link, a folder, a FIFO
// or a device, or under a name the folder cannot take, or an output at a fractional rate, is
// refused at its own line before anything runs.
TEST(HostScriptChecks, WritersAndOpenOutputsAreCheckedBeforeTheRun) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  ASSERT_TRUE(RunSession("track T mono\ninsert T gain 1 G\nsave " + dir + "s.mevox\n").ok);
  ASSERT_EQ(symlink("bounce.wav", (dir + "link.wav").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
  const std::string head = "track Mix stereo\ninsert Mix mevox R\nprint R params\noutput Mix " +
                           dir + "bounce.wav\nrender 1 s\n";
  const std::string writing = "track 'Mix' is writing " + dir + "bounce.wav";
  const std::string tooLong = dir + std::string(256, 'n');
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {head + "track Check stereo\nsignal Check file " + dir + "bounce.wav\n", "7: " + writing},
      {head + "track Check stereo\nsignal Check file " + dir + "link.wav\n", "7: " + writing},
      {head + "track B mono\noutput B " + dir + "./bounce.wav\n", "7: " + writing},
      {head + "load " + dir + "s.mevox\n", "6: " + writing + "; a load replaces every track"},
      {head + "output Mix " + dir + "nofolder/a.wav\ntrack B mono\nsignal B file " + dir +
           "nofolder/a.wav\n",
       "6: cannot write " + dir + "nofolder/a.wav: No such file or directory"},
      {head + "save " + dir + "s.mevox/x\n",
       "6: cannot write " + dir + "s.mevox/x: Not a directory"},
      {head + "output Mix " + dir + "link.wav\n",
       "6: cannot write " + dir + "link.wav: " + dir + "link.wav is a link"},
      {head + "save " + dir + "sub\n", "6: cannot write " + dir + "sub: it is a folder"},
      {head + "save " + dir + "fifo\n", "6: cannot write " + dir + "fifo: it is not a regular file"},
      {head + "editor R /dev/null\n", "6: cannot write /dev/null: it is not a regular file"},
      {head + "save " + tooLong + "\n",
       "6: cannot write " + Echo(tooLong) + ": " + std::strerror(ENAMETOOLONG)},
      {"rate 44100.5\ntrack A mono\ninsert A mevox R\nprint R params\noutput A " + dir +
           "x.wav\n",
       "5: a WAV file needs a whole sample rate, not 44100.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const SessionResult r = RunSession(c.script);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"fifo", "link.wav", "s.mevox", "sub"}));
  }
  // Once its writer has moved on, the file is whole and may be played and loaded over.
  const SessionResult r = RunSession(head + "output Mix " + dir + "other.wav\ntrack Check stereo\n"
                                            "signal Check file " + dir + "link.wav\nrender 1 s\n");
  EXPECT_TRUE(r.ok) << r.error;
}

// A plug-in instance makes the user's data folder and Mevox/RTAS in it: a writer into them is
// left to the run after a line that makes an instance, and refused before the run otherwise.
TEST(HostScriptChecks, AFolderAnInstanceMakesIsLeftToTheRun) {
  const TestFolder folder;
  const std::string data = folder.Path() + "data";
  const char* was = std::getenv("XDG_DATA_HOME");
  const std::string before = was ? was : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const RunResult none = RunHost("track A mono\noutput A " + data +
                                 "/Mevox/b.wav\ninsert A mevox S\nrender 1 blocks\n");
  const RunResult made = RunHost("track A mono\ninsert A mevox S\noutput A " + data +
                                 "/Mevox/RTAS/a.wav\nrender 1 blocks\n");
  if (was) setenv("XDG_DATA_HOME", before.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(FileExists(data + "/Mevox/RTAS/a.wav"));
  EXPECT_EQ(none.err, "2: cannot write " + data + "/Mevox/b.wav: No such file or directory\n");
}

// The check reads the parameters and the editor from the bundle's declaration, so it makes no
// instance: one would take a role and a link channel ahead of the script's own.
TEST(HostScriptChecks, TheCheckMakesNoInstance) {
  for (const char* line : {"set P Nope 1\n", "print P param 1\n", "click P 424 0\n"}) {
    FakeBundle bundle;
    const SessionResult r = RunSession(std::string("track A mono\ninsert A mevox P\n") + line,
                                       &bundle);
    EXPECT_FALSE(r.ok) << line;
    EXPECT_EQ(bundle.mCreated, 0) << line;
  }
}

// The real bundle behind the new commands: bypass and actions reach it, and the level line has
// its fixed form, whatever the engine measures.
TEST(HostScript, LevelsPrintInFixedForm) {
  const RunResult r = RunHost(
      "track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A gain -3 G\n"
      "insert A delay 64 D\ninsert A mevox R\naction R 40\nbypass S on\nbypass S off\n"
      "bypass D on\nrender 0.5 s\nprint R levels\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("(-?[0-9]+\\.[0-9]{2}\t){3}[0-9]+\n"))) << r.out;
}

// One grammar for every number of every command: decimal, with an optional fraction and
// exponent; a whole number is such a number with a whole value.
TEST(HostScriptWords, NumbersAreReadOneWay) {
  const std::pair<const char*, double> numbers[] = {
      {"48000", 48000}, {"+1.5", 1.5}, {"-.5", -0.5}, {"2.", 2}, {"1e3", 1000}, {"1E-2", 0.01},
      {"0010", 10}};
  for (const auto& [text, expected] : numbers) {
    double value = 0.0;
    EXPECT_TRUE(ParseDouble(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  for (const char* text : {"", "0x10", "0x1p13", "inf", "nan", "1e", ".", "+", "-e1", "1.5.2",
                           " 1", "1 ", "1e400", "1_0", "1,5"}) {
    double value = 0.0;
    EXPECT_FALSE(ParseDouble(text, &value)) << text;
  }
  const std::pair<const char*, long long> wholes[] = {
      {"16", 16}, {"1e1", 10}, {"-0", 0}, {"+7", 7}, {"-2.0", -2}, {"9007199254740991", (1LL << 53) - 1}};
  for (const auto& [text, expected] : wholes) {
    long long value = 0;
    EXPECT_TRUE(ParseInt(text, &value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  for (const char* text : {"1.5", "0x10", "1e16", "9007199254740992", "9007199254740993", "inf"}) {
    long long value = 0;
    EXPECT_FALSE(ParseInt(text, &value)) << text;
  }
  // The commands read them alike.
  EXPECT_EQ(RunSession("rate 0x1p13\n").error, "1: usage: rate N (8000 to 384000)");
  EXPECT_EQ(RunSession("block 0x10\n").error, "1: usage: block N (1 to 65536)");
  EXPECT_TRUE(RunSession("rate 8e3\nblock 1e1\ntrack A mono\ninsert A delay 1e3\n").ok);
}

// A message shows at most 200 bytes of a word, however long the word, and cuts no character.
TEST(HostScriptWords, LongWordsAreCutInMessages) {
  const std::string huge(1000000, 'w');
  const std::string cut = std::string(200, 'w') + "... (1000000 bytes)";
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {huge + "\n", "1: unknown command '" + cut + "'"},
      {"track A mono\nsignal " + huge + " silence\n", "2: unknown track '" + cut + "'"},
      {"track A mono\ninsert A mevox S\nset S 0 " + huge + "\n",
       "3: value '" + cut + "' is not a number"},
      {"answer prompt \"" + huge + "\"\n",
       "1: unused answer prompt \"" + cut + "\": no command follows to open it"},
      {"track A mono\noutput A /no/" + huge + "\n",
       "2: cannot write /no/" + std::string(196, 'w') + "... (1000004 bytes): "},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error);
    EXPECT_LT(r.error.size(), 300u);
  }
  std::string accents = "x";
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";  // é, two bytes
  std::string kept = "x";
  for (int i = 0; i < 99; ++i) kept += "\xc3\xa9";
  EXPECT_EQ(Echo(accents), kept + "... (301 bytes)");
  EXPECT_EQ(Echo("short"), "short");
  // Control characters are shown, never sent to the terminal.
  EXPECT_EQ(Echo("a\x1b[2J\tb\x7f\xc2\x9b"), "a\\x1b[2J\\x09b\\x7f\\xc2\\x9b");
  // Escapes count as shown: a word of control characters makes no longer a message.
  std::string escapes, shown;
  for (int i = 0; i < 199; ++i) escapes += "\x01";
  for (int i = 0; i < 50; ++i) shown += "\\x01";
  EXPECT_EQ(Echo(escapes), shown + "... (199 bytes)");
}

// What a terminal would take as a control, show as nothing or as a plain blank, or could not
// show as text is written byte by byte as \xHH; every other character is itself. Each pair: the
// text, what a message shows of it.
TEST(HostScriptWords, HiddenAndBrokenBytesAreShownAsEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      // C0, DEL and C1 at the ends of their ranges, and their neighbours.
      {"\x1f \x7e\x7f", "\\x1f ~\\x7f"},
      {"\xc2\x80|\xc2\x9f|\xc2\xa1", "\\xc2\\x80|\\xc2\\x9f|\xc2\xa1"},
      // Bytes that are not part of well-formed UTF-8: a lone continuation or lead byte, a
      // sequence cut short, overlong forms, a surrogate, a code point past U+10FFFF.
      {"a\x9b" "b", "a\\x9bb"},
      {"\xc2", "\\xc2"},
      {"\xe2\x82x", "\\xe2\\x82x"},
      {"\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      // Invisible characters: no-break, zero-width and other spaces, a byte-order mark, direction
      // marks and overrides, a soft hyphen, a tag; and the visible ones next to them.
      {"a\xc2\xa0" "b", "a\\xc2\\xa0b"},
      {"\xe2\x80\x8b|\xe2\x80\x8f|\xe2\x80\x90", "\\xe2\\x80\\x8b|\\xe2\\x80\\x8f|\xe2\x80\x90"},
      {"\xe2\x80\xa7|\xe2\x80\xa8|\xe2\x80\xae|\xe2\x80\xb0",
       "\xe2\x80\xa7|\\xe2\\x80\\xa8|\\xe2\\x80\\xae|\xe2\x80\xb0"},
      {"\xef\xbb\xbftrack", "\\xef\\xbb\\xbftrack"},
      {"\xc2\xad|\xe3\x80\x80|\xf3\xa0\x80\x81", "\\xc2\\xad|\\xe3\\x80\\x80|\\xf3\\xa0\\x80\\x81"},
      // Lead bytes past U+10FFFF's, and the last range of variation selectors (U+E0100).
      {"\xf5\x80\x80\x80|\xf6|\xf7\xbf", "\\xf5\\x80\\x80\\x80|\\xf6|\\xf7\\xbf"},
      {"a\xf3\xa0\x84\x80" "b", "a\\xf3\\xa0\\x84\\x80b"},
      // Letters, signs and symbols of every length are themselves.
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbd", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbd"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Echo(text), shown) << shown;
  // A word cut at its very end still says its length; one that fits says nothing more.
  EXPECT_EQ(Echo(std::string(201, 'a')), std::string(200, 'a') + "... (201 bytes)");
  EXPECT_EQ(Echo(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(Echo(std::string(199, 'a') + "\xc3\xa9"), std::string(199, 'a') + "... (201 bytes)");
  EXPECT_EQ(Echo(std::string(196, 'a') + "\x01"), std::string(196, 'a') + "\\x01");
  EXPECT_EQ(Echo(std::string(197, 'a') + "\x01"), std::string(197, 'a') + "... (198 bytes)");

  // As a user meets them: a script saved with a byte-order mark, a name with a raw 0x9B.
  EXPECT_EQ(RunHost("\xef\xbb\xbftrack A mono\n").err,
            "1: unknown command '\\xef\\xbb\\xbftrack'\n");
  EXPECT_EQ(RunHost("track A mono\nsignal \"A\xc2\xa0\" silence\nsignal \"\x9b\" silence\n").err,
            "2: unknown track 'A\\xc2\\xa0'\n");
  EXPECT_EQ(RunSession("track A mono\nsignal \"\x9b\" silence\n").error, "2: unknown track '\\x9b'");
  // Paths in the refusals of the files a line writes.
  const TestFolder folder;
  const std::string path = folder.Path() + "a\x01.wav";
  const std::string shown = folder.Path() + "a\\x01.wav";
  EXPECT_EQ(RunSession("track A mono\ntrack B mono\noutput A \"" + path + "\"\nsignal B file \"" +
                       path + "\"\n")
                .error,
            "4: track 'A' is writing " + shown);
  EXPECT_EQ(RunSession("save \"" + path + "/\"\n").error,
            "1: cannot write " + shown + "/: it is a folder");
}

// A script saved with CRLF line ends runs as it reads, and '#' ends a word and starts a comment
// wherever it stands outside quotes.
TEST(HostScriptWords, LineEndsAndCommentsEndWords) {
  struct Case {
    const char* script;
    const char* out;
  } cases[] = {
      {"track A mono\r\ninsert A mevox \"S 1\"\r\nset \"S 1\" 0 0.5\r\nrender 1 blocks\r\n"
       "print \"S 1\" param 0\r\n",
       "0\tGain\t0.5\t\n"},
      {"track A mono\r\ninsert A mevox S\r\nprint S param \"Gain\"\r", "0\tGain\t0\t\n"},
      {"track A mono# a track\ninsert A mevox S#one\nset S 0 0.25# a quarter\n"
       "render 1 blocks# one\nprint S param 0#\nprint S param \"Gain\"# quoted\n",
       "0\tGain\t0.25\t\n0\tGain\t0.25\t\n"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, c.out) << c.script;
  }
  // Inside quotes '#' is a character of the name.
  const SessionResult r = RunSession("track \"A#1\" mono\nsignal \"A#1\" silence\n");
  EXPECT_TRUE(r.ok) << r.error;
}

TEST(HostScriptWords, ShortestDecimalReadsBack) {
  EXPECT_EQ(ShortestDecimal(3000.0), "3000");
  EXPECT_EQ(ShortestDecimal(-12.3), "-12.3");
  EXPECT_EQ(ShortestDecimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(ShortestDecimal(-0.0), "0");
}

// Every range of host/limits.h, at its ends and just past them: the highest sine and noise
// level, a render of nothing, the same rate again while an output writes (a WAV file keeps one
// rate, so only another is refused), and so on. An empty error: the lines run.
TEST(HostLimits, RangesHoldAtTheirEndsAndNoFurther) {
  const TestFolder folder;
  const std::string wav = folder.Path() + "a.wav";
  const std::string rate = "3: usage: rate N (8000 to 384000)";
  const std::string block = "3: usage: block N (1 to 65536)";
  const std::string gain = "3: a gain is a number of dB from -144 to 144";
  const std::string delay = "3: a delay is a whole number of samples from 0 to 10000000";
  const std::string level = "3: a level is a number of dBFS up to 24";
  const std::string render = "3: usage: render N blocks | render S s";
  struct Case {
    std::string lines;
    std::string error;
  } cases[] = {
      {"rate 8000\nrate 384000\n", ""},
      {"rate 7999.999\n", rate},
      {"rate 384000.001\n", rate},
      {"block 1\nrender 1 blocks\nblock 65536\nrender 1 blocks\n", ""},
      {"block 0\n", block},
      {"block 65537\n", block},
      {"insert A gain 144\ninsert A gain -144\n", ""},
      {"insert A gain 144.001\n", gain},
      {"insert A gain -144.001\n", gain},
      {"insert A delay 10000000\ninsert A delay 0\nrender 1 blocks\n", ""},
      {"insert A delay 10000001\n", delay},
      {"signal A sine 1000 24\nrender 1 blocks\nsignal A noise 24\nrender 1 blocks\n", ""},
      {"signal A sine 1000 24.00000000000001\n", level},
      {"signal A noise 24.00000000000001\n", level},
      {"signal A sine 23999.999 0\n", ""},
      {"signal A sine 24000 0\n", "3: a sine of 24000 Hz is not below half the rate 48000"},
      {"render 0 blocks\nrender 0 s\n", ""},
      {"render -1 blocks\n", render},
      {"render -0.001 s\n", render},
      {"output A " + wav + "\nrender 1 blocks\nrate 48000\nrender 1 blocks\n", ""},
      {"output A " + wav + "\nrender 1 blocks\nrate 48001\n",
       "5: track 'A' is writing " + wav + " at 48000 Hz"},
      {"click S 1000000 -1000000\n",
       "3: (1000000, -1000000) lies outside the editor of 'S' (424 by 610)"},
      {"click S 1000001 0\n", "3: usage: click NAME X Y [shift] [ctrl] [alt] [cmd] [right]"},
      {"drag S 1 1 100000\ndrag S 1 1 -100000\n", ""},
      {"drag S 1 1 100001\n", "3: a drag is a whole number of pixels from -100000 to 100000"},
      {"wheel S 1 1 10000\nwheel S 1 1 -10000\n", ""},
      {"wheel S 1 1 -10001\n",
       "3: a wheel turn is a whole number of steps from -10000 to 10000, not 0"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession("track A mono\ninsert A mevox S\n" + c.lines);
    EXPECT_EQ(r.ok, c.error.empty()) << c.lines;
    EXPECT_EQ(r.error, c.error) << c.lines;
  }
}

// Two runs of the suite side by side never share a test's files: each folder is new, and goes
// with everything in it.
TEST(HostTestFolder, IsNewAndGoesAway) {
  std::string kept;
  {
    const TestFolder a, b;
    ASSERT_FALSE(a.Path().empty());
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(FolderNames(a.Path()), std::vector<std::string>{});
    std::ofstream(a.Path() + "x.wav") << "x";
    kept = a.Path();
  }
  EXPECT_FALSE(FileExists(kept));
}

}  // namespace
