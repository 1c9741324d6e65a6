// The session host's script reading with arbitrary text: splitting into lines and words, the
// numbers, counts and echoes every word goes through, and the session's check of every line's
// form. A number read is finite; a whole number is within the exact range; the shortest
// decimal of a number reads back to it; an echo stays short. The session checks every line
// before it runs any, so a last line that is no command keeps anything from running: no file
// is written, no plug-in made (the bundle given aborts when asked for anything but what it
// declares).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/script.h"
#include "host/session.h"

namespace {

class NoBundle : public HostedBundle {
 public:
  HostedInstance* CreateInstance() override { std::abort(); }
  void DestroyInstance(HostedInstance*) override { std::abort(); }
  bool LinkCounts(int, int*, int*) const override { std::abort(); }
  int NumLinkChannels() const override { std::abort(); }
  // The declaration is what the check before the run reads.
  HostedIdentity Identity() const override {
    HostedIdentity identity;
    identity.parameters = {"Gain", "Mode"};
    identity.editorWidth = 424;
    identity.editorHeight = 610;
    return identity;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptLine> lines;
  std::string error;
  int errorLine = 0;
  if (!SplitScript(text, &lines, &error, &errorLine)) {
    if (error.empty() || errorLine < 1) std::abort();
    return 0;
  }
  int previous = 0;
  for (const ScriptLine& line : lines) {
    if (line.number <= previous || line.words.empty()) std::abort();
    previous = line.number;
    for (const ScriptWord& word : line.words) {
      if (Echo(word.text).size() > kEchoChars + 64) std::abort();
      double value = 0.0;
      if (ParseDouble(word.text, &value)) {
        if (!std::isfinite(value)) std::abort();
        double again = 0.0;
        if (!ParseDouble(ShortestDecimal(value), &again) || again != value) std::abort();
        long long count = 0;
        if (ToCount(value, kMaxExactCount, &count) &&
            (count < 0 || static_cast<double>(count) != value))
          std::abort();
      }
      long long whole = 0;
      if (ParseInt(word.text, &whole) &&
          !(static_cast<double>(whole) < kMaxExactCount && static_cast<double>(whole) > -kMaxExactCount))
        std::abort();
    }
  }

  ScriptLine stop;
  stop.number = previous + 1;
  stop.words.push_back(ScriptWord{"\x01", false});
  lines.push_back(stop);
  NoBundle bundle;
  std::ostringstream out;
  Session session(&bundle, out);
  if (session.Run(lines, &error) || error.empty() || !out.str().empty()) std::abort();
  return 0;
}
