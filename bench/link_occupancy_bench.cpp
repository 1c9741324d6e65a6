// The editor's refresh with nothing to find: one OnPeriodicIdle call while the table stays
// as it is, and the share of a core that the refresh threads of many idle instances take
// (no audio, each thread waking every 10 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "engine/mevox.h"

namespace {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_IdleRefresh(benchmark::State& state) {
  Mevox* sender = CreateMevoxInstance();
  Mevox* receiver = CreateMevoxInstance();
  if (!sender || !receiver) {
    state.SkipWithError("no instances");
  } else {
    for (auto _ : state) receiver->OnPeriodicIdle();
  }
  delete receiver;
  delete sender;
}
BENCHMARK(BM_IdleRefresh);

// "cores": CPU seconds of the whole process per second of wall time while the instances
// sit idle, their refresh threads running.
void BM_IdleRefreshThreads(benchmark::State& state) {
  std::vector<Mevox*> plugs;
  for (int i = 0; i < state.range(0); ++i)
    if (Mevox* plug = CreateMevoxInstance()) plugs.push_back(plug);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double cpu = 0.0, wall = 0.0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu += ProcessCpuSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  state.counters["cores"] = wall > 0.0 ? cpu / wall : 0.0;
  for (Mevox* plug : plugs) delete plug;
}
BENCHMARK(BM_IdleRefreshThreads)->Arg(128)->Arg(512)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
