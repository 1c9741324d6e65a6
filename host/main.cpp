// mevox-host: loads the plug-in bundle and runs a session script, or the built-in default
// session. A bad line stops the run with "LINE: message" on stderr and exit status 2.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "host/bundle_loader.h"
#include "host/default_session.h"
#include "host/files.h"
#include "host/limits.h"
#include "host/session.h"
#include "kit/leak_check.h"

#ifdef MEVOX_LEAK_CHECKED
// The bundle's editor text brings fontconfig in.
extern "C" const char* __lsan_default_suppressions() { return MEVOX_LEAK_SUPPRESSIONS; }
// The host's error output is its answer to a script; the list of suppressions used stays out.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

constexpr const char* kUsage = "usage: mevox-host [--out DIR] [SCRIPT]";
constexpr const char* kDefaultFolder = "mevox-out";

void PrintHelp() {
  std::cout << kUsage << "\n\n"
            << "Runs a session script: tracks of signals through plain inserts and the Mevox\n"
               "plug-in, rendered block by block, its editors driven as a user drives them.\n"
               "Without SCRIPT it runs the built-in default session: noise through a Sender,\n"
               "a +6 dB gain, an unreported 300-sample delay and a Receiver that measures the\n"
               "latency and matches the level; it writes the Receiver's output, both editors,\n"
               "the saved session and a report into DIR and prints what it found.\n\n"
               "Options:\n"
               "  --out DIR   the folder the session writes into, made when missing; the\n"
               "              script's relative paths are taken from it (default: "
            << kDefaultFolder
            << "/\n"
               "              for the default session, the current folder for a script)\n"
               "  --help      this text\n"
               "  --version   the host's version\n\n"
               "A bad line stops the run with LINE: message on stderr and exit status 2, and no\n"
               "file the run was writing is left half-written. Renders that take a while show\n"
               "their progress on stderr when it is a terminal.\n\n"
               "Script commands, one a line ('#' starts a comment, \"quotes\" hold blanks;\n"
               "MODS are shift ctrl alt cmd right; host/README.md has the details):\n";
  for (const Session::Command& command : Session::Commands())
    std::cout << "  " << command.usage << "\n      " << command.does << "\n";
}

bool MakeFolder(const std::string& path, std::string* why) {
  // Each missing folder on the way, as mkdir -p does.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = "it is not a folder";
    return false;
  }
  return true;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

int Main(int argc, char** argv) {
  // An interrupted render leaves no partial file behind; the finished files are never touched.
  RemovePartialFilesOnSignals();
  std::string out, script;
  bool haveOut = false, haveScript = false, options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--help") {
      PrintHelp();
      return 0;
    }
    if (options && arg == "--version") {
      std::cout << "mevox-host " << MEVOX_VERSION << "\n";
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--out" || arg.rfind("--out=", 0) == 0)) {
      if (arg == "--out" && i + 1 == argc) {
        std::cerr << "mevox-host: --out needs a folder\n" << kUsage << "\n";
        return 2;
      }
      out = arg == "--out" ? argv[++i] : arg.substr(6);
      if (out.empty() || haveOut) {
        std::cerr << "mevox-host: " << (haveOut ? "--out is given twice" : "--out needs a folder")
                  << "\n" << kUsage << "\n";
        return 2;
      }
      haveOut = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::cerr << "mevox-host: unknown option '" << Echo(arg) << "'\n"
                << kUsage << "\n(mevox-host --help lists the script commands)\n";
      return 2;
    } else if (!haveScript) {
      script = arg;
      haveScript = true;
    } else {
      std::cerr << "mevox-host: one script at a time\n" << kUsage << "\n";
      return 2;
    }
  }

  std::string text, why, error;
  if (haveScript && !ReadRegularFile(script, &text, &why)) {
    std::cerr << "cannot read script " << Echo(script) << ": " << why << "\n";
    return 2;
  }
  std::vector<ScriptLine> lines;
  int errorLine = 0;
  if (haveScript && !SplitScript(text, &lines, &error, &errorLine)) {
    std::cerr << errorLine << ": " << error << "\n";
    return 2;
  }
  // The bundle finds its resources beside its own path, which must hold after the move below.
  BundleLoader loader;
  if (!loader.Load(Absolute(DefaultBundlePath()), &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  // Taken before the move below: the script's path is the caller's.
  const std::vector<WriteTarget> scriptPlaces =
      haveScript ? PlacesOf(script) : std::vector<WriteTarget>();
  if (!haveScript && !haveOut) out = kDefaultFolder;
  if (!out.empty()) {
    if (!MakeFolder(out, &why)) {
      std::cerr << "cannot make the folder " << Echo(out) << ": " << why << "\n";
      return 2;
    }
    if (chdir(out.c_str()) != 0) {
      std::cerr << "cannot enter the folder " << Echo(out) << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  std::ostream* progress = isatty(STDERR_FILENO) ? &std::cerr : nullptr;
  if (!haveScript) {
    const std::string shown = out.back() == '/' ? out : out + "/";
    if (!RunDefaultSession(loader.Bundle(), shown, &std::cout, progress, &error)) {
      std::cerr << "default session: " << error << "\n";
      return 2;
    }
    return 0;
  }
  Session session(loader.Bundle(), std::cout);
  session.ShowProgress(progress, kProgressAfterSeconds);
  session.KeepScript(scriptPlaces);
  if (!session.Run(lines, &error)) {
    std::cout.flush();
    std::cerr << error << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The session turns a line that runs out of memory into that line's error; this is the rest
  // (a script too large to hold), after the session abandoned its outputs on the way out.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "out of memory\n";
    return 2;
  }
}
