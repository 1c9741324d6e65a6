// The gains' runs against what they replace: one delay line per field, slot for slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/delayed_gains.h"
#include "support/mevox_internals.h"
#include "support/pair_rig.h"

namespace {

bool SameGains(const FrameGains& a, const FrameGains& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Blocks of one set of gains each, of random lengths, with the length changed now and then
// (longer, shorter, to 0, past the position): every frame's gains and every peek are the four
// lines'.
TEST(DelayedGains, EqualsOneDelayLinePerField) {
  constexpr int kCapacity = 3000;
  DelayedGains runs;
  ASSERT_TRUE(runs.Create(kCapacity));
  DelayLine lines[4];
  for (DelayLine& line : lines) ASSERT_TRUE(line.Create(kCapacity));
  uint32_t s = 12345;
  auto next = [&s](uint32_t n) {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  };
  // A few values, so runs meet equal neighbours and merge.
  const double values[] = {1.0, 0.5, 2.0, 0.25};
  FrameGains in;
  for (int block = 0; block < 4000; ++block) {
    if (next(40) == 0) {
      const int length = next(8) == 0 ? 0 : static_cast<int>(next(kCapacity + 1));
      runs.SetLength(length);
      for (DelayLine& line : lines) line.SetLength(length);
    }
    if (next(3) != 0)
      in = FrameGains{values[next(4)], values[next(4)], values[next(4)],
                      next(2) ? 0.0 : values[next(4)]};
    const int frames = 1 + static_cast<int>(next(next(10) == 0 ? 5000 : 60));
    for (int i = 0; i < frames; ++i) {
      const FrameGains want{lines[0].Peek(in.inverse), lines[1].Peek(in.drive),
                            lines[2].Peek(in.preGain), lines[3].Peek(in.gainDiff)};
      ASSERT_TRUE(SameGains(runs.Peek(in), want)) << "block " << block << " frame " << i;
      const FrameGains got = runs.Process(in);
      lines[0].ProcessSample(in.inverse);
      lines[1].ProcessSample(in.drive);
      lines[2].ProcessSample(in.preGain);
      lines[3].ProcessSample(in.gainDiff);
      ASSERT_TRUE(SameGains(got, want)) << "block " << block << " frame " << i;
    }
    ASSERT_GE(runs.FreeRuns(), 0);
  }
  for (int slot = 0; slot < kCapacity; ++slot) {
    const FrameGains want{lines[0].mBuffer[slot], lines[1].mBuffer[slot], lines[2].mBuffer[slot],
                          lines[3].mBuffer[slot]};
    ASSERT_TRUE(SameGains(runs.At(slot), want)) << slot;
  }
}

// The worst case for the runs: the gains change every block (InverseMatch in automatic match
// hands on a new division each block, and the drive is automated too) at 5-frame blocks over
// the longest delay. The receiver holds its hand-on before the runs run out, so none is ever
// lacking and the output stays matched, never above the programme.
TEST(DelayedGains, ChangesEveryBlockNeverRunOut) {
  PairRig rig(5);
  rig.SetChain(6.0, kMaxDelaySamples);
  rig.SetSource(NoiseSource(0.3));
  Mevox& r = *rig.mReceiver;
  Automate(r, kInverseMatch, 1);
  Automate(r, kLatency, kMaxDelaySamples);
  int lowest = DelayedGains::kMaxRuns;
  for (int block = 0; block < 3 * kMaxDelaySamples / 5; ++block) {
    if (block % 2 == 0) Automate(r, kDriveFX, (block / 2 % 25) * 0.1);
    rig.Render(5);
    lowest = std::min(lowest, Internals(r).mGainsDelay.FreeRuns());
  }
  EXPECT_GE(lowest, DelayedGains::kRunsPerBlock);
  EXPECT_LT(lowest, 2 * DelayedGains::kRunsPerBlock);  // the hold was needed
  rig.ResetStats();
  rig.Render(2 * 48000);
  EXPECT_LE(rig.OutputPeak(), rig.InputPeak() * DbToLinear(1.0));
  EXPECT_NEAR(rig.OutputRmsDb(), rig.InputRmsDb(), 0.5);
}

}  // namespace
