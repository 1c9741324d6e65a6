// The session host's session file reading with arbitrary text. With the first byte odd the
// rest gets its correct checksum line, so the reading gets past it to the lines. A session
// read formats into a file that reads back to the same session.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/session_file.h"

namespace {

std::string WithChecksum(const std::string& body) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char line[40];
  std::snprintf(line, sizeof line, "checksum\t%016llx\n", static_cast<unsigned long long>(hash));
  return body + line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) text = WithChecksum(text);
  SavedSession session;
  std::string error;
  if (!ParseSession(text, &session, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string formatted = FormatSession(session);
  SavedSession again;
  if (!ParseSession(formatted, &again, &error) || FormatSession(again) != formatted) {
    std::fprintf(stderr, "a session read does not read back: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
