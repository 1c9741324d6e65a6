/*
 * Builds one plug-in instance on the first FuzzInstance call, its data home moved to a fresh
 * temporary folder, and renders test blocks through it. The folder's path stays in gDataHome so
 * that the exit handler can delete it.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string gDataHome;

void RemoveDataHome() {
  std::error_code ignored;
  if (!gDataHome.empty()) std::filesystem::remove_all(gDataHome, ignored);
}

Mevox* MakeInstance() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mevox-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  gDataHome = buffer.data();
  // Set before the instance is made, so a data folder looked up during construction falls inside
  // the temporary one.
  setenv("XDG_DATA_HOME", gDataHome.c_str(), 1);
  std::atexit(RemoveDataHome);
  Mevox* plug = CreateMevoxInstance();
  if (!plug) std::abort();
  plug->WrapperSetUp(64, 2, 2, 48000.0);
  return plug;
}

}  // namespace

Mevox& FuzzInstance() {
  // Never destroyed: libFuzzer ends the process from wherever it stands.
  static Mevox* plug = MakeInstance();
  return *plug;
}

void CheckBlock(Mevox& plug) {
  float left[64], right[64];
  for (int i = 0; i < 64; ++i) left[i] = right[i] = static_cast<float>(0.25 * std::sin(0.1 * i));
  // The same two buffers serve as input and output, so the block is rendered in place.
  float* io[2] = {left, right};
  plug.WrapperRender(io, io, 64);
  for (int i = 0; i < 64; ++i)
    if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
      std::fprintf(stderr, "output sample %d is not a number\n", i);
      std::abort();
    }
}
