// How the session host makes, names and removes the files it writes, and what it says when a
// file cannot be written or read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script.h"
#include "support/session_runner.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The three writers, each writing TARGET in its script, and what it writes there.
struct Writer {
  const char* name;
  std::string script;
  int line;  // TARGET's
  bool (*correct)(const std::string& path);
};

const Writer kWriters[] = {
    {"output", "track A mono\nsignal A noise -20\noutput A TARGET\nrender 1 blocks\n", 3,
     [](const std::string& path) { return ReadWav(path).Frames() == 512; }},
    {"save", "track A mono\ninsert A gain 6 G\nsave TARGET\n", 3,
     [](const std::string& path) { return ReadText(path).rfind("mevox-session\t1\n", 0) == 0; }},
    {"editor", "track A mono\ninsert A mevox S\neditor S TARGET\n", 3,
     [](const std::string& path) { return ReadText(path) == "png 0"; }},
};

std::string Writing(const Writer& writer, const std::string& target) {
  std::string script = writer.script;
  return script.replace(script.find("TARGET"), 6, target);
}

// Each writer goes by way of a partial file of its own, made exclusively beside the file:
// whatever else stands there (a link to another file, a second name of one, a FIFO, at the
// name an earlier host used for its partial file) is neither written through nor removed.
TEST(HostFiles, AWriterTouchesNoFileButItsOwn) {
  enum Stand { kSymlink, kHardLink, kFifo };
  for (const Writer& writer : kWriters) {
    for (const Stand stand : {kSymlink, kHardLink, kFifo}) {
      SCOPED_TRACE(testing::Message() << writer.name << ", stand-in " << stand);
      const TestFolder folder;
      const std::string victim = folder.Path() + "victim.txt";
      const std::string target = folder.Path() + "target";
      const std::string partial = target + ".partial";
      WriteText(victim, "keep me");
      switch (stand) {
        case kSymlink: ASSERT_EQ(symlink(victim.c_str(), partial.c_str()), 0); break;
        case kHardLink: ASSERT_EQ(link(victim.c_str(), partial.c_str()), 0); break;
        case kFifo: ASSERT_EQ(mkfifo(partial.c_str(), 0644), 0); break;
      }
      const SessionResult r = RunSession(Writing(writer, target));
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(ReadText(victim) == "keep me") << "the victim was written through";
      EXPECT_TRUE(writer.correct(target));
      EXPECT_EQ(FolderNames(folder.Path()),
                (std::vector<std::string>{"target", "target.partial", "victim.txt"}));
    }
  }
}

// A link at a written file's name is refused, as a folder is: the rename would replace the
// link. The link stays, and what it leads to is not touched.
TEST(HostFiles, AWrittenFileThatIsALinkIsRefused) {
  for (const Writer& writer : kWriters) {
    for (const char* leadsTo : {"victim.txt", "nothing.txt", "."}) {
      SCOPED_TRACE(testing::Message() << writer.name << " to " << leadsTo);
      const TestFolder folder;
      const std::string link = folder.Path() + "link";
      WriteText(folder.Path() + "victim.txt", "keep me");
      ASSERT_EQ(symlink(leadsTo, link.c_str()), 0);
      const SessionResult r = RunSession(Writing(writer, link));
      EXPECT_EQ(r.error, std::to_string(writer.line) + ": cannot write " + link + ": " + link +
                             " is a link");
      char read[64] = {};
      EXPECT_EQ(readlink(link.c_str(), read, sizeof read - 1),
                static_cast<ssize_t>(std::strlen(leadsTo)));
      EXPECT_STREQ(read, leadsTo);
      EXPECT_EQ(ReadText(folder.Path() + "victim.txt"), "keep me");
      EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"link", "victim.txt"}));
    }
  }
}

// A link to a file that an earlier line writes leads, by its target's name, to that file before
// it is there: the check before the run matches it with its writer, as the run will, so the
// lines that read it through the link run. A chain of links, relative to each link's folder,
// leads there too.
TEST(HostFiles, ALinkToAFileAnEarlierLineWritesIsFollowed) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("take.wav", (dir + "latest.wav").c_str()), 0);
  ASSERT_EQ(symlink("../latest.wav", (dir + "sub/chain.wav").c_str()), 0);
  ASSERT_EQ(symlink("s.mevox", (dir + "latest.mevox").c_str()), 0);
  for (const char* played : {"latest.wav", "sub/chain.wav"}) {
    SCOPED_TRACE(played);
    const RunResult r = RunHost("track A stereo\nsignal A noise -20\noutput A " + dir +
                                "take.wav\nrender 1 s\noutput A " + dir +
                                "other.wav\ntrack B stereo\nsignal B file " + dir + played +
                                "\nrender 1 s\n");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const RunResult r = RunHost("track A stereo\ninsert A mevox S\nsave " + dir + "s.mevox\nload " +
                              dir + "latest.mevox\ncompare S " + dir + "latest.mevox\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "equal\n");
}

// A finished or abandoned file is taken off the list of partial files the signals remove, so
// the list holds only what is open, however many files a run writes.
TEST(HostFiles, NoFinishedFileStaysListed) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  std::string script = "track A mono\ninsert A gain 1 G\n";
  for (int i = 0; i < 260; ++i)
    script += "save " + dir + "s.mevox\noutput A " + dir + "o.wav\nrender 1 blocks\n";
  const size_t before = ListedPartialFiles();
  EXPECT_TRUE(RunSession(script).ok);
  EXPECT_EQ(ListedPartialFiles(), before);
  EXPECT_FALSE(RunSession(script + "signal A file " + dir + "none.wav\n").ok);
  EXPECT_EQ(ListedPartialFiles(), before);
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"o.wav", "s.mevox"}));
}

// A write the file system refuses names the system's reason. The file size limit makes every
// write fail with EFBIG, for root too; a missing folder fails the create; a name longer than
// the folder takes says so.
TEST(HostFiles, AFailedWriteNamesItsReason) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string tooLarge = std::string(": ") + std::strerror(EFBIG);
  const std::string tooLong = dir + std::string(256 - 4, 'n') + ".wav";
  struct Case {
    std::string script;
    std::string error;
    rlim_t limit;  // RLIM_INFINITY: none
  } cases[] = {
      {"track A mono\nsave " + dir + "s.mxs\n", "2: cannot write " + dir + "s.mxs" + tooLarge, 0},
      {"track A mono\ninsert A mevox S\neditor S " + dir + "e.png\n",
       "3: cannot write " + dir + "e.png" + tooLarge, 0},
      {"track A mono\noutput A " + dir + "o.wav\n", "2: cannot write " + dir + "o.wav" + tooLarge,
       0},
      {"track A mono\nsignal A noise -20\noutput A " + dir + "o.wav\nrender 10 s\n",
       "4: cannot write " + dir + "o.wav" + tooLarge, 65536},
      {"track A mono\nsave " + dir + "no/s.mxs\n",
       "2: cannot write " + dir + "no/s.mxs: " + std::strerror(ENOENT), RLIM_INFINITY},
      {"track A mono\nsave " + tooLong + "\n",
       "2: cannot write " + Echo(tooLong) + ": " + std::strerror(ENAMETOOLONG), RLIM_INFINITY},
  };
  for (const Case& c : cases) {
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = std::min(c.limit, before.rlim_cur);
    // Ignored, a write past the limit fails with EFBIG instead of ending the process.
    void (*const was)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const SessionResult r = RunSession(c.script);
    setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, was);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{}) << c.script;
  }
}

// Every name the folder takes can be written: past the length that leaves room for
// NAME.XXXXXXXX.partial, the partial file's name is cut short (and made whole by a hash), so
// names of 239 to 255 bytes, and 80 CJK characters, land whole under their own name.
TEST(HostFiles, EveryNameTheFolderTakesIsWritten) {
  std::string cjk;
  for (int i = 0; i < 80; ++i) cjk += "\xe9\x9f\xb3";  // U+97F3, three bytes each
  const std::string names[] = {std::string(238, 'n'), std::string(239, 'n'),
                               std::string(243, 'n'), std::string(247, 'n'),
                               std::string(255, 'n'), cjk + ".wav"};
  for (const Writer& writer : kWriters) {
    for (const std::string& name : names) {
      SCOPED_TRACE(testing::Message() << writer.name << ", " << name.size() << " bytes");
      const TestFolder folder;
      const SessionResult r = RunSession(Writing(writer, "\"" + folder.Path() + name + "\""));
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(writer.correct(folder.Path() + name));
      EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{name});
    }
  }
}

// A file the run loads or compares is a saved session: no output or picture replaces it,
// however its path is spelled, and the run stops before anything runs. A save may write it
// back.
TEST(HostFiles, NoOutputOrPictureReplacesALoadedSession) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string saved = dir + "s.mevox";
  const std::string head =
      "track A mono\ninsert A mevox S\noutput A " + dir + "early.wav\nrender 1 blocks\n";
  // There before the run, as a file to load or compare must be.
  ASSERT_TRUE(RunSession("save " + saved + "\n").ok);
  const std::string before = ReadText(saved);
  const struct {
    std::string lines;
    std::string error;
  } kCases[] = {
      // A load while an output writes is refused too, and first.
      {"save " + saved + "\nload " + saved + "\noutput A " + saved + "\n",
       "6: track 'A' is writing " + dir + "early.wav; a load replaces every track"},
      {"output A " + dir + "early.wav\nsave " + saved + "\nload " + saved + "\n",
       "7: track 'A' is writing " + dir + "early.wav; a load replaces every track"},
      {"editor S " + dir + "./s.mevox\nload " + saved + "\n",
       "5: would replace " + dir + "./s.mevox, which line 6 loads"},
      {"compare S " + saved + "\noutput A " + dir + "/s.mevox\n",
       "6: would replace " + dir + "/s.mevox, which line 5 compares with"},
      {"output A " + saved + "\nrender 1 blocks\nload " + saved + "\n",
       "5: would replace " + saved + ", which line 7 loads"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines);
    const SessionResult r = RunSession(head + c.lines);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"s.mevox"});
    EXPECT_EQ(ReadText(saved), before);
  }
  // A writer after the load, with no output open.
  EXPECT_EQ(RunSession("load " + saved + "\ntrack A mono\noutput A " + saved + "\n").error,
            "3: would replace " + saved + ", which line 1 loads");
  const SessionResult r =
      RunSession("track A mono\ninsert A gain 1 G\nsave " + saved + "\nload " + saved +
                 "\ninsert A gain 2 H\nsave " + saved + "\nload " + saved + "\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(ReadText(saved).find("\tH\t2\n"), std::string::npos);
}

// A saved session's records before its checksum, closed by a checksum that matches, so the
// record itself is what a load refuses.
std::string WithChecksum(const std::string& records) {
  char line[64];
  std::snprintf(line, sizeof line, "checksum\t%016llx\n",
                static_cast<unsigned long long>(Fnv1a(records.data(), records.size())));
  return records + line;
}

// Records a script could not have made, each refused by the load whole, nothing built; a text
// from the file is shown, never sent to the terminal.
TEST(HostFiles, ASavedSessionOutOfRangeIsRefused) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string good =
      "mevox-session\t1\nrate\t48000\nblock\t512\ntrack\tA\tstereo\ninsert\tgain\tG\t6\n";
  const struct {
    const char* what;
    std::string records, error;
  } kCases[] = {
      {"block 0", "mevox-session\t1\nrate\t48000\nblock\t0\ntrack\tA\tstereo\n",
       "saved session line 3: block '0' is not a whole number from 1 to 65536 as a save writes it"},
      {"rate below the lowest", "mevox-session\t1\nrate\t7999\nblock\t512\ntrack\tA\tstereo\n",
       "saved session line 2: rate '7999' is not a rate from 8000 to 384000 Hz"},
      {"two tracks of one name", good + "track\tA\tmono\n",
       "saved session line 6: the name 'A' is taken by an earlier track"},
      {"a version that clears the terminal", "mevox-session\t\x1b[2J\nrate\t48000\nblock\t512\n",
       "the saved session has version \\x1b[2J; this host reads version 1"},
  };
  const std::string path = dir + "bad.mxs";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteText(path, WithChecksum(c.records));
    FakeBundle bundle;
    const SessionResult r =
        RunSession("track B mono\ninsert B mevox P\nload " + path + "\nrender 1 blocks\n", &bundle);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "3: " + path + ": " + c.error);
    EXPECT_EQ(bundle.mCreated, 1);  // the session's own instance only
  }
  // The same file with good records loads.
  WriteText(path, WithChecksum(good));
  EXPECT_TRUE(RunSession("load " + path + "\nrender 1 blocks\n").ok);
}

}  // namespace
