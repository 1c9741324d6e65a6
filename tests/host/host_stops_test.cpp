// The session host as a process: stopped by a signal, under a file-size limit, beside another
// host writing the same files, and the script it runs. Each host runs in a folder of the
// test's own (--out), which holds its script and every file it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_files.h"
#include "support/session_runner.h"

extern char** environ;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// mevox-host in a process of its own, run by sh after setup (umask, ulimit, trap), with the
// signals it takes and SIGXFSZ at their defaults whatever the test runner's are, and no core
// dump. Killed if the test leaves it running.
class HostProcess {
 public:
  HostProcess(const std::string& setup, const std::vector<std::string>& args, int stdoutFd = -1) {
    std::vector<std::string> words = {"/bin/sh", "-c", "ulimit -c 0; " + setup + "\nexec \"$@\"",
                                      "sh", MEVOX_HOST_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
      sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string err = mLogs.Path() + "err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&mPid, "/bin/sh", &actions, &attributes, argv.data(), environ) != 0) mPid = 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_NE(mPid, 0) << "cannot start the host";
  }
  ~HostProcess() {
    if (mPid == 0 || mEnded) return;
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
  }

  // Waits until ready() holds; false when the host ended first (or after a minute, so a
  // broken host fails the test instead of hanging it).
  bool WaitUntil(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
      if (Ended() || std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool Ended() {
    if (!mEnded && mPid != 0) mEnded = waitpid(mPid, &mStatus, WNOHANG) == mPid;
    return mEnded;
  }
  void Signal(int signal) { EXPECT_EQ(kill(mPid, signal), 0); }
  int Wait() {
    if (!mEnded && mPid != 0) mEnded = waitpid(mPid, &mStatus, 0) == mPid;
    return mStatus;
  }
  std::string Err() const { return ReadFile(mLogs.Path() + "err"); }

 private:
  TestFolder mLogs;
  pid_t mPid = 0;
  bool mEnded = false;
  int mStatus = -1;
};

bool DiedOf(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

const std::string kLongRender = "rate 8000\ntrack A mono\nsignal A noise -20\ninsert A mevox S\n";

// A host stopped by a signal while it writes removes every partial file it has open, however
// many and however long their names, and nothing else: the files it finished stay, and so does
// the file its output would have replaced. It dies of the signal.
TEST(HostFiles, AnInterruptedRenderLeavesNoPartialFile) {
  const std::string folder70(70, 'f');
  std::string manyAtOnce = "rate 8000\n", manyBefore = kLongRender;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    manyAtOnce += "track T" + n + " mono\noutput T" + n + " t" + n + ".wav\n";
  }
  for (int i = 0; i < 260; ++i) manyBefore += "save s.mevox\noutput A o.wav\nrender 1 blocks\n";
  struct Case {
    const char* what;
    int stop;
    std::string script;
    std::string in;                     // the folder of the partial files, in the test's
    std::string partialsOf;             // the start of their names
    size_t partials;                    // how many are open when the signal comes
    std::vector<std::string> finished;  // files done by then
  } cases[] = {
      {"SIGTERM",
       SIGTERM,
       kLongRender + "output A take.wav\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {}},
      {"SIGINT",
       SIGINT,
       kLongRender + "output A take.wav\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {}},
      {"SIGHUP",
       SIGHUP,
       kLongRender + "output A take.wav\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {}},
      {"SIGQUIT",
       SIGQUIT,
       kLongRender + "output A take.wav\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {}},
      {"a save finished after the output opened",
       SIGTERM,
       kLongRender + "output A take.wav\nsave s.mevox\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {"s.mevox"}},
      {"a folder name of 70 characters",
       SIGTERM,
       kLongRender + "output A " + folder70 + "/take.wav\nrender 3600 s\n",
       folder70 + "/",
       "take.wav.",
       1,
       {}},
      {"300 outputs at once", SIGTERM, manyAtOnce + "render 3600 s\n", "", "t", 300, {}},
      {"after 260 saves and 260 outputs",
       SIGTERM,
       manyBefore + "output A take.wav\nrender 3600 s\n",
       "",
       "take.wav.",
       1,
       {"o.wav", "s.mevox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    const std::string& dir = folder.Path();
    ASSERT_EQ(mkdir((dir + folder70).c_str(), 0755), 0);
    WriteText(dir + "long.txt", c.script);
    WriteText(dir + "take.wav", "an earlier take");
    HostProcess host("ulimit -n 4096 2>/dev/null", {"--out", dir, dir + "long.txt"});
    ASSERT_TRUE(host.WaitUntil([&] {
      const std::vector<std::string> partials = PartialFileNames(dir + c.in);
      for (const std::string& name : partials)
        if (name.rfind(c.partialsOf, 0) != 0) return false;
      for (const std::string& name : c.finished)
        if (!FileExists(dir + name)) return false;
      return partials.size() == c.partials;
    })) << "the host ended before its render wrote: "
        << host.Err();
    host.Signal(c.stop);
    EXPECT_TRUE(DiedOf(host.Wait(), c.stop)) << host.Err();
    std::vector<std::string> left = {folder70, "long.txt", "take.wav"};
    left.insert(left.end(), c.finished.begin(), c.finished.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderNames(dir), left);
    EXPECT_EQ(FolderNames(dir + folder70), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(dir + "take.wav"), "an earlier take");
  }
}

// A host ended by a signal it cannot catch or does not (SIGKILL, a crash, SIGXCPU, SIGUSR1,
// SIGALRM) leaves its partial files; the next writer of the same name removes them, however
// long the name, and leaves those of other names. A live host's partial file is never taken
// (TwoHostsWritingOneFileLeaveAWholeOne).
TEST(HostFiles, AKilledHostsPartialFilesAreReclaimedByTheNextWriter) {
  const std::string longName(250, 'n');
  const struct {
    const char* what;
    std::vector<int> kills;
    std::string name;
  } kCases[] = {
      {"SIGKILL three times", {SIGKILL, SIGKILL, SIGKILL}, "out.wav"},
      {"SIGABRT", {SIGABRT}, "out.wav"},
      {"SIGSEGV", {SIGSEGV}, "out.wav"},
      {"SIGXCPU", {SIGXCPU}, "out.wav"},
      {"SIGUSR1", {SIGUSR1}, "out.wav"},
      {"SIGALRM", {SIGALRM}, "out.wav"},
      {"a name of 250 bytes", {SIGKILL, SIGKILL}, longName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const TestFolder folder;
    const std::string& dir = folder.Path();
    WriteText(dir + "long.txt", kLongRender + "track B mono\noutput A " + c.name +
                                    "\noutput B other.wav\nrender 3600 s\n");
    WriteText(dir + "short.txt",
              "track A mono\nsignal A noise -20\noutput A " + c.name + "\nrender 1 blocks\n");
    // Each host writing the same names takes the partial files of the one killed before it.
    std::vector<std::string> earlier;
    for (const int kill : c.kills) {
      HostProcess host("", {"--out", dir, dir + "long.txt"});
      ASSERT_TRUE(host.WaitUntil([&] {
        const std::vector<std::string> partials = PartialFileNames(dir);
        for (const std::string& partial : partials)
          if (std::find(earlier.begin(), earlier.end(), partial) != earlier.end()) return false;
        return partials.size() == 2;
      })) << host.Err();
      earlier = PartialFileNames(dir);
      host.Signal(kill);
      // A sanitizer's own handler may take SIGSEGV and exit instead; the partial stays either way.
      const int status = host.Wait();
      EXPECT_TRUE(DiedOf(status, kill) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << status;
    }
    HostProcess next("", {"--out", dir, dir + "short.txt"});
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    std::vector<std::string> left = {c.name, "long.txt", "short.txt"};
    for (const std::string& partial : PartialFileNames(dir)) {
      EXPECT_EQ(partial.rfind("other.wav.", 0), 0u) << partial;
      left.push_back(partial);
    }
    EXPECT_EQ(left.size(), 4u);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderNames(dir), left);
    EXPECT_EQ(ReadWav(dir + c.name).Frames(), 512u);
  }
}

// `mevox-host s.txt | head -1`: the host writes on after the reader has gone and dies of
// SIGPIPE, its partial file removed.
TEST(HostFiles, AClosedPipeLeavesNoPartialFile) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  std::string script = kLongRender + "output A take.wav\nrender 1 blocks\n";
  for (int i = 0; i < 200; ++i) script += "print S params\n";
  WriteText(dir + "s.txt", script + "render 3600 s\n");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  HostProcess host("", {"--out", dir, dir + "s.txt"}, ends[1]);
  close(ends[1]);
  EXPECT_TRUE(DiedOf(host.Wait(), SIGPIPE)) << host.Err();
  EXPECT_EQ(host.Err(), "");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"s.txt"});
}

// A signal ignored when the host starts (nohup, a shell's background job) stays ignored: the
// host renders on, and the signal that is not ignored stops it.
TEST(HostFiles, AnIgnoredSignalStaysIgnored) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  WriteText(dir + "long.txt", kLongRender + "output A take.wav\nrender 3600 s\n");
  HostProcess host("trap '' INT HUP", {"--out", dir, dir + "long.txt"});
  ASSERT_TRUE(host.WaitUntil([&] { return PartialFileNames(dir).size() == 1; })) << host.Err();
  host.Signal(SIGINT);
  host.Signal(SIGHUP);
  host.Signal(SIGTERM);
  EXPECT_TRUE(DiedOf(host.Wait(), SIGTERM)) << host.Wait();
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"long.txt"});
}

// Under a file-size limit a write fails as a full disk's does, with the system's reason, and
// the run stops with exit status 2 and no partial file; the limit's signal does not end it.
TEST(HostFiles, AWritePastTheFileSizeLimitIsTheLinesError) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  WriteText(dir + "s.txt", "track A mono\nsignal A noise -20\noutput A big.wav\nrender 60 s\n");
  HostProcess host("ulimit -f 128", {"--out", dir, dir + "s.txt"});
  const int status = host.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(host.Err(), "4: cannot write big.wav: " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"s.txt"});
}

// Two hosts writing one file never touch each other's partial file: the one that finishes
// lands its whole file, and the other, stopped, leaves that file as it was.
TEST(HostFiles, TwoHostsWritingOneFileLeaveAWholeOne) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  WriteText(dir + "long.txt",
            kLongRender + "track B mono\noutput A x.wav\noutput B s.mevox\nrender 3600 s\n");
  HostProcess longer("", {"--out", dir, dir + "long.txt"});
  ASSERT_TRUE(longer.WaitUntil([&] { return PartialFileNames(dir).size() == 2; })) << longer.Err();
  const std::vector<std::string> its = PartialFileNames(dir);
  const SessionResult shorter =
      RunSession("track A mono\nsignal A noise -20\ninsert A gain 1 G\noutput A " + dir +
                 "x.wav\nrender 1 blocks\nsave " + dir + "s.mevox\n");
  ASSERT_TRUE(shorter.ok) << shorter.error;
  const std::string session = ReadFile(dir + "s.mevox");
  EXPECT_EQ(ReadWav(dir + "x.wav").Frames(), 512u);
  EXPECT_EQ(session.rfind("mevox-session\t1\n", 0), 0u);
  EXPECT_EQ(PartialFileNames(dir), its);
  longer.Signal(SIGTERM);
  EXPECT_TRUE(DiedOf(longer.Wait(), SIGTERM));
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"long.txt", "s.mevox", "x.wav"}));
  EXPECT_EQ(ReadWav(dir + "x.wav").Frames(), 512u);
  EXPECT_EQ(ReadFile(dir + "s.mevox"), session);
}

// No line replaces the script being run, however the path is spelled, found before anything
// runs; the script's path is the caller's, not the --out folder's.
TEST(HostFiles, NoLineReplacesTheScriptBeingRun) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  ASSERT_EQ(mkdir((dir + "out").c_str(), 0755), 0);
  ASSERT_EQ(symlink("s.txt", (dir + "run.txt").c_str()), 0);
  const std::string head = "track A mono\ninsert A mevox S\noutput A early.wav\nrender 1 blocks\n";
  struct Case {
    std::string script;  // as the host is given it
    std::string line;
    std::string error;
  } cases[] = {
      {dir + "s.txt", "output A " + dir + "s.txt", "5: " + dir + "s.txt is the script being run"},
      {dir + "s.txt", "save " + dir + "./s.txt", "5: " + dir + "./s.txt is the script being run"},
      {dir + "s.txt", "editor S ../s.txt", "5: ../s.txt is the script being run"},
      {dir + "run.txt", "output A ../s.txt", "5: ../s.txt is the script being run"},
      {"s.txt", "save ../s.txt", "5: ../s.txt is the script being run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string script = head + c.line + "\n";
    WriteText(dir + "s.txt", script);
    HostProcess host("cd '" + dir + "'", {"--out", dir + "out", c.script});
    const int status = host.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(host.Err(), c.error + "\n");
    EXPECT_EQ(ReadFile(dir + "s.txt"), script);
    EXPECT_EQ(FolderNames(dir + "out"), std::vector<std::string>{});
  }
}

// A replaced file keeps its permission bits; a new one takes them from the umask.
TEST(HostFiles, AReplacedFileKeepsItsPermissionBits) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const struct {
    const char* name;
    mode_t before;  // 0: no file before
    mode_t after;
  } kFiles[] = {
      {"new.wav", 0, 0644},      {"old.wav", 0600, 0600}, {"new.mevox", 0, 0644},
      {"old.mevox", 0640, 0640}, {"new.png", 0, 0644},    {"old.png", 0604, 0604},
  };
  for (const auto& file : kFiles)
    if (file.before != 0) {
      WriteText(dir + file.name, "before");
      ASSERT_EQ(chmod((dir + file.name).c_str(), file.before), 0);
    }
  WriteText(dir + "s.txt",
            "track A mono\ninsert A mevox S\noutput A new.wav\nrender 1 blocks\noutput A "
            "old.wav\nrender 1 blocks\nsave new.mevox\nsave old.mevox\neditor S new.png\n"
            "editor S old.png\n");
  HostProcess host("umask 022", {"--out", dir, dir + "s.txt"});
  EXPECT_EQ(host.Wait(), 0) << host.Err();
  for (const auto& file : kFiles) {
    struct stat st;
    ASSERT_EQ(stat((dir + file.name).c_str(), &st), 0) << file.name;
    EXPECT_EQ(st.st_mode & 07777, file.after) << file.name;
    EXPECT_NE(ReadFile(dir + file.name), "before") << file.name;
  }
}

}  // namespace
