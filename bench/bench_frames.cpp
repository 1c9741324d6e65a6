/*
 * Builds one fixed set of stereo frames on first use and hands it to benchmarks block by block.
 * Float and double copies are filled together; the render loop copies out a block, lets the caller
 * overwrite that copy, and sets the per-frame counters once the loop has ended.
 */
#include "bench_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

BenchFrames::BenchFrames()
    : l(kBenchFrames), r(kBenchFrames), interleaved(2 * kBenchFrames), lf(kBenchFrames),
      rf(kBenchFrames) {
  uint64_t s = 0x853C49E6748FEA9Bull;
  for (int n = 0; n < kBenchFrames; ++n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The arithmetic shift leaves a value from -2^52 to 2^52 - 1, so the division gives noise in
    // [-1, 1).
    const double noise = static_cast<double>(static_cast<int64_t>(s) >> 11) / 4503599627370496.0;
    const double t = n / kBenchRate;
    lf[n] = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 997.0 * t) + 0.05 * noise);
    rf[n] = static_cast<float>(0.2 * std::sin(2.0 * 3.141592653589793 * 3000.0 * t) - 0.05 * noise);
    l[n] = lf[n];
    r[n] = rf[n];
    interleaved[2 * n] = l[n];
    interleaved[2 * n + 1] = r[n];
  }
}

const BenchFrames& TheBenchFrames() {
  static const BenchFrames f;
  return f;
}

void SetPerFrameCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBenchBlock);
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBenchBlock,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RenderBlocks(benchmark::State& state, const std::function<void(float* const* io)>& render) {
  const BenchFrames& f = TheBenchFrames();
  std::vector<float> left(kBenchBlock), right(kBenchBlock);
  float* io[2] = {left.data(), right.data()};
  int pos = 0;
  for (auto _ : state) {
    // Copied afresh each time because render overwrites its buffers.
    std::copy(f.lf.begin() + pos, f.lf.begin() + pos + kBenchBlock, left.begin());
    std::copy(f.rf.begin() + pos, f.rf.begin() + pos + kBenchBlock, right.begin());
    render(io);
    benchmark::DoNotOptimize(left.data());
    pos += kBenchBlock;
    // The set holds 95744 frames, 187 blocks of 512, so pos lands exactly on the end.
    if (pos == kBenchFrames) pos = 0;
  }
  SetPerFrameCounters(state);
}
