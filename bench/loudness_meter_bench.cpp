// The meter in each of the six measure modes against libebur128 (EBUR128_MODE_M,
// EBUR128_MODE_S, frames added in blocks of 512) on the same frames: one meter fed frame by
// frame, and two meters side by side as the receiver runs them. Each iteration is one block
// of 512 stereo frames at 48 kHz; "per_frame" is the time per frame.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include "bench_frames.h"
#include "engine/dsp/loudness_meter.h"

namespace {

void BM_LoudnessMeter(benchmark::State& state, int mode) {
  const BenchFrames& f = TheBenchFrames();
  LoudnessMeter m;
  m.Init(3.0, kBenchRate, mode);
  int pos = 0;
  for (auto _ : state) {
    const double* l = f.l.data() + pos;
    const double* r = f.r.data() + pos;
    double sum = 0.0;
    for (int i = 0; i < kBenchBlock; ++i) sum += m.ProcessSample(l[i], r[i]);
    benchmark::DoNotOptimize(sum);
    pos += kBenchBlock;
    if (pos == kBenchFrames) pos = 0;
  }
  SetPerFrameCounters(state);
}

// Two meters, the same frames into both: the receiver's pre-FX and post-FX meters.
void BM_LoudnessMeterPair(benchmark::State& state, int mode) {
  const BenchFrames& f = TheBenchFrames();
  LoudnessMeter pre, post;
  pre.Init(3.0, kBenchRate, mode);
  post.Init(3.0, kBenchRate, mode);
  std::vector<double> preLevels(kBenchBlock), postLevels(kBenchBlock);
  int pos = 0;
  for (auto _ : state) {
    const double* l = f.l.data() + pos;
    const double* r = f.r.data() + pos;
    LoudnessMeter::ProcessPair(pre, post, l, r, l, r, preLevels.data(), postLevels.data(),
                               kBenchBlock);
    benchmark::DoNotOptimize(preLevels.data());
    benchmark::DoNotOptimize(postLevels.data());
    pos += kBenchBlock;
    if (pos == kBenchFrames) pos = 0;
  }
  SetPerFrameCounters(state);
}

void BM_Ebur128(benchmark::State& state, int mode, bool query) {
  const BenchFrames& f = TheBenchFrames();
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kBenchRate), mode);
  if (!st) {
    state.SkipWithError("ebur128_init failed");
    return;
  }
  int pos = 0;
  for (auto _ : state) {
    ebur128_add_frames_double(st, f.interleaved.data() + 2 * pos, kBenchBlock);
    if (query) {
      double out = 0.0;
      if (mode == EBUR128_MODE_M)
        ebur128_loudness_momentary(st, &out);
      else
        ebur128_loudness_shortterm(st, &out);
      benchmark::DoNotOptimize(out);
    }
    pos += kBenchBlock;
    if (pos == kBenchFrames) pos = 0;
  }
  ebur128_destroy(&st);
  SetPerFrameCounters(state);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoudnessMeter, RmsSummed, kRmsSummed);
BENCHMARK_CAPTURE(BM_LoudnessMeter, RmsAveraged, kRmsAveraged);
BENCHMARK_CAPTURE(BM_LoudnessMeter, EbuR128ML, kEbuR128ML);
BENCHMARK_CAPTURE(BM_LoudnessMeter, EbuR128SL, kEbuR128SL);
BENCHMARK_CAPTURE(BM_LoudnessMeter, VU, kVU);
BENCHMARK_CAPTURE(BM_LoudnessMeter, MaxPeak, kMaxPeak);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, RmsSummed, kRmsSummed);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, RmsAveraged, kRmsAveraged);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, EbuR128ML, kEbuR128ML);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, EbuR128SL, kEbuR128SL);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, VU, kVU);
BENCHMARK_CAPTURE(BM_LoudnessMeterPair, MaxPeak, kMaxPeak);
// The reference: adding frames only, and adding frames plus one loudness query per block
// (our meter yields a level on every frame).
BENCHMARK_CAPTURE(BM_Ebur128, ModeM, EBUR128_MODE_M, false);
BENCHMARK_CAPTURE(BM_Ebur128, ModeS, EBUR128_MODE_S, false);
BENCHMARK_CAPTURE(BM_Ebur128, ModeM_QueryPerBlock, EBUR128_MODE_M, true);
BENCHMARK_CAPTURE(BM_Ebur128, ModeS_QueryPerBlock, EBUR128_MODE_S, true);
