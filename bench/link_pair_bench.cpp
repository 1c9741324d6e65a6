// A linked pair against its reference: the sender's block plus the receiver's block (both
// meters in EBU R128 SL, automatic match, stereo, 48 kHz, 512-frame blocks, a unity chain),
// and libebur128 metering the same two signals, two states in mode M|S with frames added.
//
//   build/bench/mevox_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include "bench_frames.h"
#include "engine/mevox.h"

namespace {

void BM_LinkedPair(benchmark::State& state) {
  Mevox* sender = CreateMevoxInstance();
  Mevox* receiver = CreateMevoxInstance();
  if (!sender || !receiver || receiver->Mode() != kReceiver) {
    state.SkipWithError("no linked pair");
  } else {
    sender->WrapperSetUp(kBenchBlock, 2, 2, kBenchRate);
    receiver->WrapperSetUp(kBenchBlock, 2, 2, kBenchRate);
    RenderBlocks(state, [&](float* const* io) {
      sender->WrapperRender(io, io, kBenchBlock);
      receiver->WrapperRender(io, io, kBenchBlock);
    });
  }
  delete receiver;
  delete sender;
}
BENCHMARK(BM_LinkedPair);

// The reference for the pair: the pre-FX and the post-FX signal (the same frames through a
// unity chain), each into its own state.
void BM_Ebur128Pair(benchmark::State& state) {
  const BenchFrames& f = TheBenchFrames();
  ebur128_state* pre = ebur128_init(2, static_cast<unsigned long>(kBenchRate),
                                    EBUR128_MODE_M | EBUR128_MODE_S);
  ebur128_state* post = ebur128_init(2, static_cast<unsigned long>(kBenchRate),
                                     EBUR128_MODE_M | EBUR128_MODE_S);
  if (!pre || !post) {
    state.SkipWithError("ebur128_init failed");
  } else {
    int pos = 0;
    for (auto _ : state) {
      ebur128_add_frames_double(pre, f.interleaved.data() + 2 * pos, kBenchBlock);
      ebur128_add_frames_double(post, f.interleaved.data() + 2 * pos, kBenchBlock);
      pos += kBenchBlock;
      if (pos == kBenchFrames) pos = 0;
    }
    SetPerFrameCounters(state);
  }
  if (pre) ebur128_destroy(&pre);
  if (post) ebur128_destroy(&post);
}
BENCHMARK(BM_Ebur128Pair);

}  // namespace
