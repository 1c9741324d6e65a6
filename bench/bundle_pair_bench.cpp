// A linked pair as a host runs it: the bundle's module loaded with dlopen, two instances from
// its entry point, each block rendered on float buffers through the hosted interface, so the
// wrapper's widening, narrowing and clamp are timed with the engine (EBU R128 SL, automatic
// match, stereo, 48 kHz, 512-frame blocks, a unity chain, as BM_LinkedPair).
//
// MEVOX_BENCH_BUNDLES="NAME=PATH,NAME=PATH" times each module given (each has its own link
// table, so two builds pair in one process); without it, the one this build made. To compare
// builds alternated in one run:
//
//   export MEVOX_BENCH_BUNDLES=new=build/bundle/Mevox.bundle/Contents/MacOS/Mevox.so,old=OLD.so
//   build/bench/mevox_bench --benchmark_filter=BundlePair --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "kit/module/hosted_plugin.h"

namespace {

// The module stays loaded until the process ends: its instances are gone by then.
HostedBundle* LoadBundle(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto entry = reinterpret_cast<MevoxBundleEntryFn>(dlsym(handle, MEVOX_BUNDLE_ENTRY));
  return entry ? entry() : nullptr;
}

void BM_BundlePair(benchmark::State& state, const std::string& path) {
  HostedBundle* bundle = LoadBundle(path);
  if (!bundle) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  // The first instance takes the sender of channel 1, the second its receiver.
  HostedInstance* sender = bundle->CreateInstance();
  HostedInstance* receiver = bundle->CreateInstance();
  int senders = 0, receivers = 0;
  if (!sender || !receiver || !bundle->LinkCounts(1, &senders, &receivers) || senders != 1 ||
      receivers != 1) {
    state.SkipWithError("no linked pair");
  } else {
    sender->SetUp(kBenchBlock, 2, 2, kBenchRate);
    receiver->SetUp(kBenchBlock, 2, 2, kBenchRate);
    RenderBlocks(state, [&](float* const* io) {
      sender->Render(io, io, kBenchBlock);
      receiver->Render(io, io, kBenchBlock);
    });
  }
  if (receiver) bundle->DestroyInstance(receiver);
  if (sender) bundle->DestroyInstance(sender);
}

// One benchmark per module named in MEVOX_BENCH_BUNDLES, else this build's.
const bool kRegistered = [] {
  std::string list = "this=" MEVOX_BUNDLE_DIR "/Contents/MacOS/Mevox.so";
  if (const char* given = std::getenv("MEVOX_BENCH_BUNDLES"); given && *given) list = given;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t eq = item.find('=');
    const std::string name = eq == std::string::npos ? item : item.substr(0, eq);
    const std::string path = eq == std::string::npos ? item : item.substr(eq + 1);
    benchmark::RegisterBenchmark(("BM_BundlePair/" + name).c_str(), BM_BundlePair, path);
    at = end + 1;
  }
  return true;
}();

}  // namespace
