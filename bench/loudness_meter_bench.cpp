// Cost of LoudnessMeter::ProcessSample in each of the six measure modes, against
// libebur128 (EBUR128_MODE_M and EBUR128_MODE_S, frames added in blocks of 512) on the same
// frames. Each iteration processes one block of 512 stereo frames at 48 kHz; the
// "per_frame" counter is the time per frame.
//
//   build/bench/loudness_meter_bench --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/loudness_meter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kFrames = 48000 * 2 / kBlock * kBlock;  // about 2 s, a whole number of blocks

// The same frames for every benchmark: tones and noise, as planar and as interleaved.
struct Frames {
  std::vector<double> l, r, interleaved;
  Frames() : l(kFrames), r(kFrames), interleaved(2 * kFrames) {
    uint64_t s = 0x853C49E6748FEA9Bull;
    for (int n = 0; n < kFrames; ++n) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const double noise = static_cast<double>(static_cast<int64_t>(s) >> 11) / 4503599627370496.0;
      const double t = n / kRate;
      l[n] = 0.3 * std::sin(2.0 * 3.141592653589793 * 997.0 * t) + 0.05 * noise;
      r[n] = 0.2 * std::sin(2.0 * 3.141592653589793 * 3000.0 * t) - 0.05 * noise;
      interleaved[2 * n] = l[n];
      interleaved[2 * n + 1] = r[n];
    }
  }
};

const Frames& TheFrames() {
  static const Frames f;
  return f;
}

void SetCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoudnessMeter(benchmark::State& state, int mode) {
  const Frames& f = TheFrames();
  LoudnessMeter m;
  m.Init(3.0, kRate, mode);
  int pos = 0;
  for (auto _ : state) {
    const double* l = f.l.data() + pos;
    const double* r = f.r.data() + pos;
    double sum = 0.0;
    for (int i = 0; i < kBlock; ++i) sum += m.ProcessSample(l[i], r[i]);
    benchmark::DoNotOptimize(sum);
    pos += kBlock;
    if (pos == kFrames) pos = 0;
  }
  SetCounters(state);
}

void BM_Ebur128(benchmark::State& state, int mode, bool query) {
  const Frames& f = TheFrames();
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kRate), mode);
  if (!st) {
    state.SkipWithError("ebur128_init failed");
    return;
  }
  int pos = 0;
  for (auto _ : state) {
    ebur128_add_frames_double(st, f.interleaved.data() + 2 * pos, kBlock);
    if (query) {
      double out = 0.0;
      if (mode == EBUR128_MODE_M)
        ebur128_loudness_momentary(st, &out);
      else
        ebur128_loudness_shortterm(st, &out);
      benchmark::DoNotOptimize(out);
    }
    pos += kBlock;
    if (pos == kFrames) pos = 0;
  }
  ebur128_destroy(&st);
  SetCounters(state);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoudnessMeter, RmsSummed, kRmsSummed);
BENCHMARK_CAPTURE(BM_LoudnessMeter, RmsAveraged, kRmsAveraged);
BENCHMARK_CAPTURE(BM_LoudnessMeter, EbuR128ML, kEbuR128ML);
BENCHMARK_CAPTURE(BM_LoudnessMeter, EbuR128SL, kEbuR128SL);
BENCHMARK_CAPTURE(BM_LoudnessMeter, VU, kVU);
BENCHMARK_CAPTURE(BM_LoudnessMeter, MaxPeak, kMaxPeak);
// The reference: adding frames only, and adding frames plus one loudness query per block
// (our meter yields a level on every frame).
BENCHMARK_CAPTURE(BM_Ebur128, ModeM, EBUR128_MODE_M, false);
BENCHMARK_CAPTURE(BM_Ebur128, ModeS, EBUR128_MODE_S, false);
BENCHMARK_CAPTURE(BM_Ebur128, ModeM_QueryPerBlock, EBUR128_MODE_M, true);
BENCHMARK_CAPTURE(BM_Ebur128, ModeS_QueryPerBlock, EBUR128_MODE_S, true);

BENCHMARK_MAIN();
