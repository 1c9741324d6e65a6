// Cost per stereo frame of a linked pair: the sender's block plus the receiver's block at
// 48 kHz, 512-frame blocks, EBU R128 short-term, automatic match.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/mevox.h"

namespace {

void BM_LinkedPairPerFrame(benchmark::State& state) {
  constexpr int kBlock = 512;
  Mevox* sender = CreateMevoxInstance();
  Mevox* receiver = CreateMevoxInstance();
  sender->WrapperSetUp(kBlock, 2, 2, 48000.0);
  receiver->WrapperSetUp(kBlock, 2, 2, 48000.0);
  std::vector<float> left(kBlock), right(kBlock), source(kBlock * 64);
  uint32_t x = 1;
  for (float& s : source) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s = static_cast<float>(0.25 * (x / 2147483647.5 - 1.0));
  }
  float* io[2] = {left.data(), right.data()};
  size_t offset = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      left[static_cast<size_t>(i)] = source[offset + static_cast<size_t>(i)];
      right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
    }
    offset = (offset + kBlock) % source.size();
    sender->WrapperRender(io, io, kBlock);
    receiver->WrapperRender(io, io, kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBlock),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  delete receiver;
  delete sender;
}
BENCHMARK(BM_LinkedPairPerFrame);

}  // namespace

BENCHMARK_MAIN();
