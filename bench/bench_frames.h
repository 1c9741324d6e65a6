#pragma once
// The frames every benchmark meters: 48 kHz stereo, tones and noise, a whole number of
// 512-frame blocks (about 2 s). Every sample is a float, so the plug-in's float blocks and
// the meters' doubles carry the same values.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

constexpr double kBenchRate = 48000.0;
constexpr int kBenchBlock = 512;
constexpr int kBenchFrames = 48000 * 2 / kBenchBlock * kBenchBlock;

struct BenchFrames {
  std::vector<double> l, r, interleaved;  // planar, and interleaved for libebur128
  std::vector<float> lf, rf;              // the same as floats
  BenchFrames();
};

const BenchFrames& TheBenchFrames();

// items_per_second and "per_frame", the time per stereo frame, for benchmarks whose
// iteration is one block of kBenchBlock frames.
void SetPerFrameCounters(benchmark::State& state);

// The state's iterations, each one block of kBenchBlock of the frames (as floats, going round)
// rendered in place by render on two channels; then the per-frame counters.
void RenderBlocks(benchmark::State& state, const std::function<void(float* const* io)>& render);
