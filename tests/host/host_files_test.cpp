// How the session host makes, names and removes the files it writes, and what it says when a
// file cannot be written or read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/session_runner.h"

extern char** environ;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each writer goes by way of PATH.partial. Whatever stands at that name (a link to another
// file, a second name of one, a FIFO) is replaced, never written through or opened.
TEST(HostFiles, APartialFileIsMadeAfreshNeverWrittenThrough) {
  struct Writer {
    const char* name;
    std::string script;  // writes TARGET
    bool (*correct)(const std::string& path);
  } writers[] = {
      {"output", "track A mono\nsignal A noise -20\noutput A TARGET\nrender 1 blocks\n",
       [](const std::string& path) { return ReadWav(path).Frames() == 512; }},
      {"save", "track A mono\ninsert A gain 6 G\nsave TARGET\n",
       [](const std::string& path) { return ReadText(path).rfind("mevox-session\t1\n", 0) == 0; }},
      {"editor", "track A mono\ninsert A mevox S\neditor S TARGET\n",
       [](const std::string& path) { return ReadText(path) == "png 0"; }},
  };
  enum Stand { kSymlink, kHardLink, kFifo };
  for (const Writer& writer : writers) {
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
      std::string script = writer.script;
      script.replace(script.find("TARGET"), 6, target);
      const SessionResult r = RunSession(script);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(ReadText(victim) == "keep me") << "the victim was written through";
      EXPECT_TRUE(writer.correct(target));
      EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"target", "victim.txt"}));
    }
  }
}

// The host killed by SIGINT or SIGTERM mid-render: its partial file is gone, the file it would
// have replaced is as it was, and the process still dies of the signal.
TEST(HostFiles, AnInterruptedRenderLeavesNoPartialFile) {
  for (const int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop);
    const TestFolder folder;
    const std::string script = folder.Path() + "long.txt";
    const std::string take = folder.Path() + "take.wav";
    WriteText(script, "rate 8000\ntrack A mono\nsignal A noise -20\ninsert A mevox S\noutput A " +
                          take + "\nrender 3600 s\n");
    WriteText(take, "an earlier take");
    // The signals as an interactive shell leaves them, whatever the test runner's are.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = MEVOX_HOST_EXE;
    char* argv[] = {program.data(), const_cast<char*>(script.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, MEVOX_HOST_EXE, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    // Waits for the render to be writing; a child that ended first fails the test below.
    int status = 0;
    bool ended = false;
    while (!FileExists(take + ".partial") && !ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ended = waitpid(child, &status, WNOHANG) == child;
    }
    ASSERT_FALSE(ended) << "the host ended before its render wrote";
    ASSERT_EQ(kill(child, stop), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << status;
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"long.txt", "take.wav"}));
    EXPECT_EQ(ReadText(take), "an earlier take");
  }
}

// A write the file system refuses names the system's reason. The file size limit makes every
// write fail with EFBIG, for root too; a missing folder fails the create.
TEST(HostFiles, AFailedWriteNamesItsReason) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string tooLarge = std::string(": ") + std::strerror(EFBIG);
  struct Case {
    std::string script;
    std::string error;
    bool limited;
  } cases[] = {
      {"track A mono\nsave " + dir + "s.mxs\n", "2: cannot write " + dir + "s.mxs" + tooLarge,
       true},
      {"track A mono\ninsert A mevox S\neditor S " + dir + "e.png\n",
       "3: cannot write " + dir + "e.png" + tooLarge, true},
      {"track A mono\nsave " + dir + "no/s.mxs\n",
       "2: cannot write " + dir + "no/s.mxs: " + std::strerror(ENOENT), false},
  };
  for (const Case& c : cases) {
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit none = before;
    none.rlim_cur = 0;
    // Ignored, a write past the limit fails with EFBIG instead of ending the process.
    void (*const was)(int) = ::signal(SIGXFSZ, SIG_IGN);
    if (c.limited) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    const SessionResult r = RunSession(c.script);
    setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, was);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{}) << c.script;
  }
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// A saved session's records before its checksum, closed by a checksum that matches, so the
// record itself is what a load refuses.
std::string WithChecksum(const std::string& records) {
  char line[64];
  std::snprintf(line, sizeof line, "checksum\t%016llx\n",
                static_cast<unsigned long long>(Fnv1a(records)));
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
       "saved session line 3: not a line of a saved session"},
      {"rate below the lowest", "mevox-session\t1\nrate\t7999\nblock\t512\ntrack\tA\tstereo\n",
       "saved session line 2: not a line of a saved session"},
      {"two tracks of one name", good + "track\tA\tmono\n",
       "saved session line 6: a track needs a name of its own"},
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
