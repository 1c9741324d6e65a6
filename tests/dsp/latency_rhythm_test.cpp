// The latency detector against rhythm: trains of equal pulses still in the chain at the
// click, and swung loops on the receiver's own track with no path from the sender. None is
// ever taken for a latency, and a measurement that ends with one has heard every impulse it
// handed on, so none is left to come out after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dsp/delay_line.h"
#include "engine/dsp/latency_detector.h"
#include "engine/dsp/levels.h"
#include "engine/link_channel_table.h"

namespace {

using Phase = LatencyDetector::Phase;

// One period of a programme, frame by frame: `hit` at the start of each of the gaps (given
// in blocks of n frames).
std::vector<double> Period(const std::vector<int>& gaps, int n, const std::vector<double>& hit) {
  long frames = 0;
  for (int g : gaps) frames += long{g} * n;
  std::vector<double> period(static_cast<size_t>(frames), 0.0);
  long at = 0;
  for (int g : gaps) {
    for (size_t i = 0; i < hit.size() && at + long(i) < frames; ++i) period[at + i] = hit[i];
    at += long{g} * n;
  }
  return period;
}

struct Outcome {
  bool ended = false;  // the measurement ended (else what was left of it was a clean chain's)
  bool found = false;
  int result = 0;
  bool allBack = true;  // every impulse handed on had come back by the end
};

// One measurement, with the receiver's blocks of n frames, begun after `idleBlocks` linked
// blocks (the instance's state the waits are drawn from). With a chain of `latency` frames,
// the programme `period` (from frame `phase` of it at the click) fills the chain and comes out
// after the click until the sender's last block of programme has passed; the impulses follow.
// With no path, the period plays on the receiver's own track and nothing comes through.
//
// It stops early once what is left is a clean chain's measurement, which other tests hold:
// with the programme out of the chain and no candidate of it still to confirm; and for a
// chain the delay lines hold, at a spoilt try, or a plain one the programme does not rise
// above, as both outlast the programme and the plain one's impulse is at least as loud (what
// it hears sets the next threshold). A spoilt try's frames change nothing but its count and
// clock: whole blocks of it are skipped.
Outcome Measure(const std::vector<double>& period, long phase, int n, long latency, bool noPath,
                double gain, int idleBlocks) {
  double loudest = 0.0;
  for (double x : period) loudest = std::max(loudest, std::fabs(x));
  LatencyDetector d;
  d.Reset(n);
  for (int b = 0; b < idleBlocks; ++b) d.TakeRequest(n);
  d.Start();
  const long size = static_cast<long>(period.size());
  // Each impulse leaves the sender at the start of the block after its hand-on.
  long arrivals[LatencyDetector::kMaxTriesDefault] = {};
  int handedOn = 0, heard = 0;
  const long programmeEnd = latency + n;  // the sender's first block after the click passes it
  Outcome out;
  for (long t = 0;;) {
    const bool skip = d.mPhase == Phase::kSpoiltTry &&
                      d.mCount + n < d.mStartOffset + d.mWindow - 1;
    if (d.TakeRequest(n) == kLinkImpulse) arrivals[handedOn++] = t + n + latency;
    if (skip) {
      d.mCount += n;
      d.mClock += n;
      t += n;
      phase = (phase + n) % size;
    } else {
      for (int i = 0; i < n; ++i, ++t) {
        double x = 0.0;
        if (noPath) {
          x = period[phase];
        } else if (t < programmeEnd) {
          x = gain * period[phase];
        } else if (heard < handedOn && t == arrivals[heard]) {
          x = gain;
          ++heard;
        }
        if (++phase == size) phase = 0;
        d.ProcessSample(x, x);
        if (!d.Active()) {
          out.ended = true;
          out.found = d.mFound != 0;
          out.result = d.mResult;
          out.allBack = noPath || arrivals[handedOn - 1] <= t;
          return out;
        }
      }
    }
    if (noPath) continue;
    const bool confirming =
        d.mPhase == Phase::kAwaitConfirmation || d.mPhase == Phase::kConfirmation;
    if (t >= programmeEnd && !confirming) return out;
    const bool spoilt = d.mPhase == Phase::kSpoiltTry || d.mPhase == Phase::kAwaitSpoiltTry;
    const bool under = d.mPhase == Phase::kTry && loudest <= 1.0 &&
                       gain * loudest <= DbToLinear(d.mThresholdDb);
    if (latency <= kMaxDelaySamples && (spoilt || under)) return out;
  }
}

constexpr int kOffsets = 48;

// Trains of one pulse level: two gaps alternating (equal ones too, a plain period) and three
// gaps in turn (each cycle once), every gap 1 to 6 blocks.
std::vector<std::vector<int>> Trains() {
  std::vector<std::vector<int>> trains;
  for (int a = 1; a <= 6; ++a)
    for (int b = a; b <= 6; ++b) trains.push_back({a, b});
  for (int a = 1; a <= 6; ++a)
    for (int b = 1; b <= 6; ++b)
      for (int c = 1; c <= 6; ++c) {
        // Each cycle once, as its smallest turn; a constant is a period listed already.
        const std::vector<int> train = {a, b, c};
        if (train <= std::vector<int>{b, c, a} && train <= std::vector<int>{c, a, b} &&
            !(a == b && b == c))
          trains.push_back(train);
      }
  return trains;
}

// Blocks of n frames, a chain of `latency` frames, pulses at `dbfs` (0 through +3 dB, above the
// first try's threshold; -10 through 0 dB, heard only by a try that lowered it).
class LatencyRhythm : public ::testing::TestWithParam<std::tuple<int, long, int>> {};

// Through chains the delay lines hold and one past them, from 48 start offsets spread over
// each train's period: a measurement ends with the chain's latency or with nothing, and
// with every impulse back when it takes one.
TEST_P(LatencyRhythm, NoTrainIsALatency) {
  const auto [n, latency, dbfs] = GetParam();
  const double pulse = std::pow(10.0, dbfs / 20.0);
  const double gain = dbfs == 0 ? std::pow(10.0, 3.0 / 20.0) : 1.0;
  for (const std::vector<int>& gaps : Trains()) {
    const std::vector<double> period = Period(gaps, n, {pulse});
    const long size = static_cast<long>(period.size());
    for (int k = 0; k < kOffsets; ++k) {
      const long phase = ((size * k / kOffsets - latency) % size + size) % size;
      const Outcome out = Measure(period, phase, n, latency, false, gain, 40 + k);
      if (!out.found) continue;
      SCOPED_TRACE(testing::Message() << "gaps " << testing::PrintToString(gaps) << " offset "
                                      << k);
      ASSERT_EQ(out.result, latency);
      ASSERT_LE(latency, kMaxDelaySamples);
      ASSERT_TRUE(out.allBack);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trains, LatencyRhythm,
    ::testing::Combine(::testing::Values(64, 512, 4096),
                       ::testing::Values(20000L, 100000L, 176400L, 200000L),
                       ::testing::Values(0, -10)),
    [](const ::testing::TestParamInfo<std::tuple<int, long, int>>& param) {
      return "Block" + std::to_string(std::get<0>(param.param)) + "Chain" +
             std::to_string(std::get<1>(param.param)) +
             (std::get<2>(param.param) == 0 ? "Loud" : "Quiet");
    });

// A hit of a swung hi-hat: 1400 frames of uniform white noise at `dbfs` RMS, the same in every
// bar, as a loop plays it.
std::vector<double> HiHat(double dbfs) {
  std::vector<double> hit(1400);
  uint32_t h = 12345u;
  const double peak = std::sqrt(3.0) * std::pow(10.0, dbfs / 20.0);
  for (double& x : hit) {
    h = h * 1664525u + 1013904223u;
    x = (static_cast<double>(h) / 4294967295.0 * 2.0 - 1.0) * peak;
  }
  return hit;
}

// A hi-hat loop swung long-short on the receiver's own track, no path from the sender: quiet
// (first heard by a try that lowered the threshold) and loud, from 48 points of the loop.
// Nothing is found.
TEST(LatencyRhythm, NoSwungLoopWithoutAPathIsALatency) {
  for (int n : {512, 2048, 4096}) {
    for (const std::vector<int>& swing : {std::vector<int>{5, 6}, std::vector<int>{3, 4}}) {
      for (double dbfs : {-8.0, -2.0}) {
        const std::vector<double> period = Period(swing, n, HiHat(dbfs));
        const long size = static_cast<long>(period.size());
        for (int k = 0; k < kOffsets; ++k) {
          SCOPED_TRACE(testing::Message() << "block " << n << " swing " << swing[0] << "/"
                                          << swing[1] << " at " << dbfs << " dBFS, offset " << k);
          const Outcome out = Measure(period, size * k / kOffsets, n, 0, true, 1.0, 30 + k);
          ASSERT_TRUE(out.ended);
          ASSERT_FALSE(out.found) << out.result;
        }
      }
    }
  }
}

}  // namespace
