// Output files and the script's form errors.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>

#include "session_runner.h"

namespace {

TEST(HostOutput, FileIsCompleteAndNamedOnlyWhenClosed) {
  const std::string dir = TestFolder();
  const SessionResult r = RunSession(
      "rate 96000\nblock 100\ntrack A stereo\ntrack \"B b\" mono\nsignal A sine 1000 -6\n"
      "signal \"B b\" noise -30\noutput A " +
      dir + "first.wav\noutput \"B b\" \"" + dir + "b b.wav\"\nrender 3 blocks\noutput A " + dir +
      "second.wav\nrender 0.5 s\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"b b.wav", "first.wav", "second.wav"}));
  const WavData first = ReadWav(dir + "first.wav");
  EXPECT_EQ(first.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(first.rate, 96000);
  EXPECT_EQ(first.channels, 2);
  EXPECT_EQ(first.Frames(), 300u);
  const WavData second = ReadWav(dir + "second.wav");
  EXPECT_EQ(second.Frames(), 48000u);
  // The sine runs on from where the first file stopped.
  EXPECT_NEAR(second.samples[0][0], std::pow(10.0, -6.0 / 20.0) * std::sin(2 * M_PI * 300 / 96.0),
              1e-6);
  const WavData b = ReadWav(dir + "b b.wav");
  EXPECT_EQ(b.channels, 1);
  EXPECT_EQ(b.Frames(), 48300u);
}

// A run that stops on a bad line leaves neither a partial nor a finished file of its own
// current outputs; one closed earlier by a later output line stays complete.
TEST(HostOutput, RunThatStopsLeavesNoPartialFile) {
  const std::string dir = TestFolder();
  SessionResult r = RunSession("track A stereo\noutput A " + dir +
                               "a.wav\nrender 2 blocks\n"
                               "output A " +
                               dir + "b.wav\nrender 2 blocks\nremove Nope\n");
  EXPECT_EQ(r.error, "6: unknown insert 'Nope'");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(ReadWav(dir + "a.wav").Frames(), 1024u);

  // A form error anywhere stops the run before a file is opened.
  r = RunSession("track A stereo\noutput A " + dir + "c.wav\nrender 2 blocks\nrender x s\n");
  EXPECT_EQ(r.error, "4: usage: render N blocks | render S s");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.wav"});
}

TEST(HostOutput, PathThatCannotBeWrittenIsAnErrorAtItsLine) {
  const std::string dir = TestFolder();
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {"track A mono\noutput A " + dir + "no/such/folder.wav\n",
       "2: cannot write " + dir + "no/such/folder.wav"},
      {"track A mono\noutput A " + dir + "\n", "2: cannot write " + dir + ": it is a folder"},
      {"track A mono\ntrack B mono\noutput A " + dir + "x.wav\noutput B " + dir + "x.wav\n",
       "4: track 'A' is writing " + dir + "x.wav"},
      {"track A mono\noutput B " + dir + "x.wav\n", "2: unknown track 'B'"},
      {"rate 44100.5\ntrack A mono\noutput A " + dir + "x.wav\n",
       "3: a WAV file needs a whole sample rate, not 44100.5"},
      {"track A mono\noutput A " + dir + "x.wav\nrender 1 blocks\nrate 44100\n",
       "4: track 'A' is writing " + dir + "x.wav at 48000 Hz"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << c.script;
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{}) << c.script;
  }
}

TEST(HostScriptForm, NewCommandsCheckTheirForm) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"track A mono\ninsert A gain\n",
       "2: usage: insert TRACK mevox NAME | insert TRACK gain DB [NAME] | insert TRACK delay N "
       "[NAME]"},
      {"track A mono\ninsert A gain loud\n", "2: a gain is a number of dB from -144 to 144"},
      {"track A mono\ninsert A gain 145 G\n", "2: a gain is a number of dB from -144 to 144"},
      {"track A mono\ninsert A delay 1.5\n",
       "2: a delay is a whole number of samples from 0 to 10000000"},
      {"track A mono\ninsert A delay 10000001\n",
       "2: a delay is a whole number of samples from 0 to 10000000"},
      {"track A mono\ninsert A delay -1\n",
       "2: a delay is a whole number of samples from 0 to 10000000"},
      {"track A mono\ninsert A delay 5 \"\"\n", "2: an insert's name is not empty"},
      {"track A mono\ninsert A delay 5 D E\n",
       "2: usage: insert TRACK mevox NAME | insert TRACK gain DB [NAME] | insert TRACK delay N "
       "[NAME]"},
      {"track A mono\ninsert A gain 1 G\ninsert A delay 1 G\n", "3: insert 'G' exists already"},
      {"track A mono\nsignal A sine 0 -6\n", "2: a frequency is a number of Hz above 0"},
      {"track A mono\nsignal A sine 100 25\n", "2: a level is a number of dBFS up to 24"},
      {"track A mono\nsignal A noise\n",
       "2: usage: signal TRACK sine FREQ DBFS | signal TRACK noise DBFS | signal TRACK silence | "
       "signal TRACK file PATH"},
      {"track A mono\nsignal A file \"\"\n",
       "2: usage: signal TRACK sine FREQ DBFS | signal TRACK noise DBFS | signal TRACK silence | "
       "signal TRACK file PATH"},
      {"track A mono\noutput A\n", "2: usage: output TRACK PATH"},
      {"track A mono\ninsert A gain 1 G\nbypass G maybe\n", "3: usage: bypass NAME on|off"},
      {"track A mono\ninsert A gain 1\nbypass \"\" on\n", "3: usage: bypass NAME on|off"},
      {"track A mono\nbypass G on\n", "2: unknown insert 'G'"},
      {"track A mono\ninsert A mevox M\naction M 1.5\n",
       "3: usage: action NAME ID (a whole number)"},
      {"track A mono\ninsert A mevox M\naction M 2147483648\n",
       "3: usage: action NAME ID (a whole number)"},
      {"track A mono\ninsert A gain 1 G\naction G 40\n", "3: 'G' is not a plug-in instance"},
      {"track A mono\ninsert A gain 1 G\nprint G levels\n", "3: 'G' is not a plug-in instance"},
      {"track A mono\nprint X levels extra\n",
       "2: usage: print table | print NAME params | print NAME param PARAM | print NAME levels | "
       "print NAME tooltip | print NAME identity | print NAME about"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
  // Named built-in inserts can be removed; unnamed ones are not reached by an empty name.
  EXPECT_TRUE(RunSession("track A mono\ninsert A gain 1 G\nremove G\ninsert A gain 1 G\n").ok);
  EXPECT_EQ(RunSession("track A mono\ninsert A gain 1\nremove \"\"\n").error,
            "3: usage: remove NAME");
}

}  // namespace
