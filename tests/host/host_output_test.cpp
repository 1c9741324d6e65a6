// Output files and the script's form errors.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <cmath>
#include <fstream>
#include <string>

#include "host/wav_output.h"
#include "support/session_runner.h"

namespace {

TEST(HostOutput, FileIsCompleteAndNamedOnlyWhenClosed) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const SessionResult r = RunSession(
      "rate 96000\nblock 100\ntrack A stereo\ntrack \"B b\" mono\nsignal A sine 1000 -6\n"
      "signal \"B b\" noise -30\noutput A " +
      dir + "first.wav\noutput \"B b\" \"" + dir + "b b.wav\"\nrender 3 blocks\noutput A " + dir +
      "second.wav\nrender 0.5 s\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"b b.wav", "first.wav", "second.wav"}));
  const WavData first = ReadWav(dir + "first.wav");
  EXPECT_EQ(first.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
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

// A run that stops at a line that fails as it runs leaves neither a partial nor a finished file
// of its own current outputs; one closed earlier by a later output line stays complete.
TEST(HostOutput, RunThatStopsLeavesNoPartialFile) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  SessionResult r = RunSession("track A stereo\noutput A " + dir +
                               "a.wav\nrender 2 blocks\n"
                               "output A " +
                               dir + "b.wav\nrender 2 blocks\nsignal A file " + dir + "\n");
  EXPECT_EQ(r.error, "6: cannot read " + dir + ": it is a folder");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(ReadWav(dir + "a.wav").Frames(), 1024u);

  // A form error anywhere stops the run before a file is opened.
  r = RunSession("track A stereo\noutput A " + dir + "c.wav\nrender 2 blocks\nrender x s\n");
  EXPECT_EQ(r.error, "4: usage: render N blocks | render S s");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.wav"});
}

TEST(HostOutput, PathThatCannotBeWrittenIsAnErrorAtItsLine) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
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

// One file has one writer, however its path is spelled: a second output or an editor picture
// of it is refused at its line, and the first writer's file is left to it.
TEST(HostOutput, TwoWritersOfOneFileAreRefused) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("sub", (dir + "link").c_str()), 0);
  const std::string head =
      "track T mono\ntrack U mono\ninsert U mevox S\nsignal T sine 1000 0\nsignal U noise 0\n"
      "output T " + dir + "sub/same.wav\nrender 1 blocks\n";
  const std::string writing = "8: track 'T' is writing " + dir + "sub/same.wav";
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"output U " + dir + "sub/./same.wav\n", writing},
      {"output U " + dir + "sub//same.wav\n", writing},
      {"output U " + dir + "link/same.wav\n", writing},
      {"editor S " + dir + "link/../sub/same.wav\n", writing},
      {"save " + dir + "link/same.wav\n", writing},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(head + c.line + "render 1 blocks\n");
    EXPECT_EQ(r.error, c.error) << c.line;
    EXPECT_EQ(FolderNames(dir + "sub"), std::vector<std::string>{}) << c.line;
  }
  // The same name in another folder is another file; so is a file once its writer moved on.
  FakeBundle bundle;
  const SessionResult r = RunSession(head + "signal U silence\noutput U " + dir +
                                         "same.wav\noutput T " + dir + "sub/other.wav\noutput U " +
                                         dir + "link/same.wav\nrender 1 blocks\n",
                                     &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(FolderNames(dir + "sub"), (std::vector<std::string>{"other.wav", "same.wav"}));
  // U's silence, not T's sine, which runs on into other.wav (frame 516 is its trough).
  EXPECT_EQ(ReadWav(dir + "sub/same.wav").samples[0], std::vector<float>(512, 0.0f));
  EXPECT_NEAR(ReadWav(dir + "sub/other.wav").samples[0][4], -1.0f, 1e-6);
}

// A file a track plays is the user's input and a file an output writes is not whole yet: no
// output, saved session or picture replaces the one, nor does a track play the other, however
// the path is spelled. The file in use is left as it was.
TEST(HostOutput, NoFileInUseIsReplacedOrPlayed) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::vector<float> input = {0.5f, -0.25f, 0.125f};
  ASSERT_TRUE(WriteWav(dir + "mine.wav", {input}, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ASSERT_EQ(symlink("mine.wav", (dir + "link.wav").c_str()), 0);
  const std::string mine = dir + "mine.wav";
  const std::string plays = "track 'A' plays " + mine;
  struct Case {
    std::string lines;
    std::string error;
  } cases[] = {
      {"signal A file " + mine + "\noutput A " + mine + "\n", "4: " + plays},
      {"signal A file " + mine + "\noutput B " + dir + "./mine.wav\n", "4: " + plays},
      {"signal A file " + dir + "link.wav\noutput B " + mine + "\n",
       "4: track 'A' plays " + dir + "link.wav"},
      {"signal A file " + dir + "link.wav\noutput B " + dir + "link.wav\n",
       "4: track 'A' plays " + dir + "link.wav"},
      {"signal A file " + mine + "\nsave " + mine + "\n", "4: " + plays},
      {"signal A file " + mine + "\ninsert B mevox S\neditor S " + mine + "\n", "5: " + plays},
      {"output B " + dir + "out.wav\nrender 1 blocks\nsignal A file " + dir + "out.wav\n",
       "5: track 'B' is writing " + dir + "out.wav"},
      {"output A " + dir + "out.wav\nrender 1 blocks\nsave " + dir + "out.wav\n",
       "5: track 'A' is writing " + dir + "out.wav"},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession("track A mono\ntrack B mono\n" + c.lines);
    EXPECT_EQ(r.error, c.error) << c.lines;
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"link.wav", "mine.wav"})) << c.lines;
    EXPECT_EQ(ReadWav(mine).samples, std::vector<std::vector<float>>{input}) << c.lines;
  }
  // A file no track plays any more may be written.
  const SessionResult r =
      RunSession("track A mono\nsignal A file " + mine + "\nsignal A silence\noutput A " + mine +
                 "\nrender 1 blocks\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadWav(mine).Frames(), 512u);
}

// A failure when the file is finished is the output line's error, and replaces nothing: a
// folder made at the name while the output writes fails the rename ("Is a directory"), a disk
// that fills at the header written on close fails the close. Neither leaves a partial file.
TEST(HostOutput, AFailureAtTheCloseReplacesNothing) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  std::string error;
  const std::vector<float> samples(100, 0.25f);
  const float* buffers[1] = {samples.data()};
  WavOutput output;
  ASSERT_TRUE(output.Open(dir + "out.wav", 1, 48000, &error)) << error;
  ASSERT_TRUE(output.Write(buffers, 100));
  ASSERT_EQ(mkdir((dir + "out.wav").c_str(), 0755), 0);
  EXPECT_FALSE(output.Close(&error));
  EXPECT_EQ(error, "cannot write " + dir + "out.wav: " + std::strerror(EISDIR));
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"out.wav"});
  ASSERT_EQ(rmdir((dir + "out.wav").c_str()), 0);

  // Every descriptor of the partial file turned to /dev/full, whose every write fails as a full
  // disk's does, once the samples are in: only the close's header write meets it.
  std::ofstream(dir + "take.wav") << "an earlier take";
  FakeBundle bundle;
  bundle.mOnTick = [&] {
    const std::vector<std::string> partials = PartialFileNames(dir);
    ASSERT_EQ(partials.size(), 1u);
    struct stat partial, open;
    ASSERT_EQ(stat((dir + partials[0]).c_str(), &partial), 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (int fd = 0; fd < 1024; ++fd) {
      if (fd != full && fstat(fd, &open) == 0 && open.st_dev == partial.st_dev &&
          open.st_ino == partial.st_ino) {
        ASSERT_GE(dup3(full, fd, O_CLOEXEC), 0);
      }
    }
    close(full);
  };
  const SessionResult r = RunSession("track A mono\ninsert A mevox S\nsignal A noise -20\noutput A " +
                                         dir + "take.wav\nrender 1 blocks\ntick\n",
                                     &bundle);
  EXPECT_EQ(r.error, "4: cannot write " + dir + "take.wav: " + std::strerror(ENOSPC));
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"take.wav"});
  std::ifstream earlier(dir + "take.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier take");
}

std::string FirstBytes(const std::string& path, size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(count, '\0');
  file.read(&bytes[0], static_cast<std::streamsize>(count));
  return bytes.substr(0, static_cast<size_t>(file.gcount()));
}

// Plain WAV's sizes end at 4 GiB. An output stays plain WAV below that and is RF64, with 64-bit
// sizes, past it; the large one is the partial file extended sparsely, where a long render
// would have filled it, since the format is settled by the file's length when it closes.
TEST(HostOutput, IsRf64OnlyPastPlainWavsLimit) {
  const TestFolder folder;
  std::string error;
  std::vector<float> left(100, 0.25f), right(100, -0.5f);
  const float* buffers[2] = {left.data(), right.data()};
  const std::string small = folder.Path() + "small.wav";
  WavOutput output;
  ASSERT_TRUE(output.Open(small, 2, 48000, &error)) << error;
  ASSERT_TRUE(output.Write(buffers, 100));
  ASSERT_TRUE(output.Close(&error)) << error;
  EXPECT_EQ(FirstBytes(small, 4), "RIFF");
  const WavData wav = ReadWav(small);
  EXPECT_EQ(wav.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  EXPECT_EQ(wav.samples, (std::vector<std::vector<float>>{left, right}));

  const std::string large = folder.Path() + "large.wav";
  ASSERT_TRUE(output.Open(large, 2, 48000, &error)) << error;
  ASSERT_TRUE(output.Write(buffers, 100));
  const off_t length = off_t{9} << 29;  // 4.5 GiB
  const std::vector<std::string> partials = PartialFileNames(folder.Path());
  ASSERT_EQ(partials.size(), 1u);
  if (truncate((folder.Path() + partials[0]).c_str(), length) != 0)
    GTEST_SKIP() << "no sparse file here";
  ASSERT_TRUE(output.Close(&error)) << error;
  // "RF64", and the whole file's size in 64 bits in the ds64 chunk.
  const std::string header = FirstBytes(large, 28);
  ASSERT_EQ(header.size(), 28u);
  EXPECT_EQ(header.substr(0, 4), "RF64");
  EXPECT_EQ(header.substr(12, 4), "ds64");
  uint64_t riffBytes = 0;
  for (int i = 7; i >= 0; --i) riffBytes = riffBytes << 8 | static_cast<uint8_t>(header[20 + i]);
  EXPECT_EQ(riffBytes, static_cast<uint64_t>(length) - 8);
  SF_INFO info = {};
  SNDFILE* file = sf_open(large.c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
  sf_close(file);
}

// A folder, a device or a FIFO is never read as a script, a signal or a saved session, nor
// written over: each is refused at once (a FIFO would hang the open, /dev/zero never end), and
// left as it was.
TEST(HostFiles, OnlyRegularFilesAreReadOrWritten) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string fifo = dir + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string folderWhy = ": it is a folder";
  const std::string kindWhy = ": it is not a regular file";
  struct ScriptCase {
    std::string path;
    std::string why;
  } scripts[] = {{dir, folderWhy}, {"/dev/zero", kindWhy}, {fifo, kindWhy}};
  for (const ScriptCase& c : scripts) {
    const RunResult r = RunHostOnFile(c.path);
    EXPECT_EQ(r.status, 2) << c.path;
    EXPECT_EQ(r.err, "cannot read script " + c.path + c.why + "\n");
  }
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"signal A file " + fifo, "cannot read " + fifo + kindWhy},
      {"signal A file /dev/zero", "cannot read /dev/zero" + kindWhy},
      {"signal A file " + dir + ".", "cannot read " + dir + "." + folderWhy},
      {"output A " + fifo, "cannot write " + fifo + kindWhy},
      {"output A /dev/null", "cannot write /dev/null" + kindWhy},
      {"editor S " + fifo, "cannot write " + fifo + kindWhy},
      {"load " + fifo, "cannot read " + fifo + kindWhy},
      {"load /dev/zero", "cannot read /dev/zero" + kindWhy},
      {"load " + dir, "cannot read " + dir + folderWhy},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession("track A mono\ninsert A mevox S\n" + c.line + "\n");
    EXPECT_EQ(r.error, "3: " + c.error) << c.line;
  }
  // A saved session goes through the real plug-in, whose chunk the stand-in cannot give.
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    const RunResult r = RunHost("track A mono\ninsert A mevox S\nsave " + target + "\n");
    EXPECT_EQ(r.status, 2) << target;
    EXPECT_EQ(r.err, "3: cannot write " + target + kindWhy + "\n");
  }
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"fifo"});
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A render's frame count is checked before it becomes an integer: beyond the limit at any
// format it stops the run before anything runs, beyond it at the session's format at its line.
TEST(HostRender, CountBeyondTheLimitIsTheLinesError) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string limit = "a render is at most 1e15 frames";
  struct Case {
    std::string script;
    std::string error;
  } cases[] = {
      {"block 1000\nrender 1e17 s\n", "2: " + limit},
      {"render 1e300 blocks\n", "1: " + limit},
      {"render 1e19 blocks\n", "1: " + limit},
      {"render 1e15 s\n", "1: " + limit},
      {"render 1.25e11 s\nrender 1.2500000001e11 s\n", "2: " + limit},
      // At the session's block size and rate, once the run reaches the line.
      {"track A mono\noutput A " + dir + "a.wav\nblock 65536\nrender 1e11 blocks\n", "4: " + limit},
      {"rate 384000\ntrack A mono\noutput A " + dir + "a.wav\nrender 3e9 s\n", "4: " + limit},
  };
  for (const Case& c : cases) {
    const SessionResult r = RunSession(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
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
      {"track A mono\ninsert A delay 5 \"\"\n", "2: an insert's name cannot be empty"},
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
       "3: usage: action NAME ID (a whole number) [MODS]"},
      {"track A mono\ninsert A mevox M\naction M 2147483648\n",
       "3: usage: action NAME ID (a whole number) [MODS]"},
      {"track A mono\ninsert A gain 1 G\naction G 40\n", "3: 'G' is not a plug-in instance"},
      {"track A mono\ninsert A gain 1 G\nprint G levels\n", "3: 'G' is not a plug-in instance"},
      {"track A mono\nprint X levels extra\n",
       "2: usage: print table | print NAME params | print NAME param PARAM | print NAME levels | "
       "print NAME tooltip | print NAME displays | print NAME controls | print NAME identity | "
       "print NAME about"},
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
