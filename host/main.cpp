// mevox-host: loads the plug-in bundle and runs a session script (or the built-in default
// session). A bad line stops the run with "LINE: message" on stderr and exit status 2.
#include <iostream>
#include <new>

#include "host/bundle_loader.h"
#include "host/files.h"
#include "host/session.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEVOX_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MEVOX_LEAK_CHECKED)
#define MEVOX_LEAK_CHECKED 1
#endif
#ifdef MEVOX_LEAK_CHECKED
// The leak checker asks the executable, not the bundle (whose kit says the same): fontconfig
// keeps its configuration and resolved patterns until the process ends, out of the checker's
// sight, and the bundle's editor text brings it in.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The host's error output is its answer to a script; the list of suppressions used stays out.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

int Main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: mevox-host [SCRIPT]\n";
    return 2;
  }
  std::string text = kDefaultSession;
  std::string why;
  if (argc == 2 && !ReadRegularFile(argv[1], &text, &why)) {
    std::cerr << "cannot read script " << Echo(argv[1]) << ": " << why << "\n";
    return 2;
  }
  std::vector<ScriptLine> lines;
  std::string error;
  int errorLine = 0;
  if (!SplitScript(text, &lines, &error, &errorLine)) {
    std::cerr << errorLine << ": " << error << "\n";
    return 2;
  }
  BundleLoader loader;
  if (!loader.Load(DefaultBundlePath(), &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  Session session(loader.Bundle(), std::cout);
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
