// LatencyDetector: the measurement's edge cases, and a small host loop that runs a sender,
// an effects chain and a receiver block by block as the engine does.
#include "engine/dsp/latency_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/dsp/delay_line.h"
#include "engine/dsp/levels.h"
#include "engine/link_channel_table.h"

static_assert(int{LatencyDetector::kRequestNormal} == int{kLinkNormal}, "LinkState values");
static_assert(int{LatencyDetector::kRequestSilence} == int{kLinkSilence}, "LinkState values");
static_assert(int{LatencyDetector::kRequestImpulse} == int{kLinkImpulse}, "LinkState values");

namespace {

using Phase = LatencyDetector::Phase;

void ExpectSame(const LatencyDetector& a, const LatencyDetector& b) {
  EXPECT_EQ(a.mPhase, b.mPhase);
  EXPECT_EQ(a.mWindow, b.mWindow);
  EXPECT_EQ(a.mMaxTries, b.mMaxTries);
  EXPECT_EQ(a.mTries, b.mTries);
  EXPECT_EQ(a.mThresholdDb, b.mThresholdDb);
  EXPECT_EQ(a.mCount, b.mCount);
  EXPECT_EQ(a.mResult, b.mResult);
  EXPECT_EQ(a.mDone, b.mDone);
  EXPECT_EQ(a.mPeak, b.mPeak);
  EXPECT_EQ(a.mStartOffset, b.mStartOffset);
}

// The host: each block runs the sender first, then the effects chain (a delay of L frames
// and a gain), then the receiver. The sender applies the link state the receiver wrote in
// its previous block: an impulse of 1.0 on frame 0 for kLinkImpulse, silence for
// kLinkSilence, and its own input (the programme, silence unless set) otherwise. The
// receiver hands the detector's request on at the start of its block and feeds the detector
// frame by frame while it is active; when the detector stops, it stops the detector
// (Cancel) and keeps the result. A chain may also add a sound of its own (hum) to its output,
// and the receiver's track a programme of its own; a chain may be longer than the delay
// lines hold.
struct Rig {
  int blockSize;
  double gain;
  LatencyDetector det;
  std::vector<double> chain;  // a ring of L + 1 frames
  size_t chainPos = 0;
  int linkState = kLinkNormal;
  bool ended = false;
  int result = -1;
  long framesRun = 0;   // frames of the measurement
  long frame = 0;       // frames since the rig began, programme's clock
  double (*programme)(long) = nullptr;
  double (*ownProgramme)(long) = nullptr;  // on the receiver's track, after the chain
  double hum = 0.0;
  // Block sizes of the first blocks of the measurement; blockSize after them.
  std::vector<int> firstBlocks;
  // Frames an impulse of an earlier measurement may still take to come, for Start.
  int earlierImpulseFrames = 0;
  // Linked blocks the receiver hands on before the click (the state the waits are drawn from).
  int idleBlocks = 0;
  // The level of each impulse the sender sends, in turn (1.0 when empty), and how many the
  // detector handed on.
  std::vector<double> impulseLevels;
  int handedOn = 0;

  Rig(int n, long latency, double g) : blockSize(n), gain(g), chain(static_cast<size_t>(latency) + 1) {
    det.Reset(n);
  }

  double Input(long f) const { return programme ? programme(f) : 0.0; }
  double Chain(double x) {
    chain[chainPos] = x;
    chainPos = (chainPos + 1) % chain.size();
    return chain[chainPos];
  }

  // Blocks with the detector idle: the programme fills the chain.
  void Preroll(long blocks) {
    for (long b = 0; b < blocks * blockSize; ++b) Chain(Input(frame++));
  }

  // Runs blocks until the measurement ends or maxBlocks have run. Returns the result.
  int Measure(long maxBlocks) {
    for (int b = 0; b < idleBlocks; ++b) det.TakeRequest(blockSize);
    det.Start(earlierImpulseFrames);
    ended = false;
    result = -1;
    framesRun = 0;
    int longest = blockSize;
    for (int n : firstBlocks) longest = std::max(longest, n);
    std::vector<double> link(static_cast<size_t>(longest)), post(static_cast<size_t>(longest));
    for (long b = 0; b < maxBlocks && !ended; ++b) {
      const int n = b < static_cast<long>(firstBlocks.size()) ? firstBlocks[static_cast<size_t>(b)]
                                                             : blockSize;
      const double impulse =
          linkState != kLinkImpulse || impulseLevels.empty()
              ? 1.0
              : impulseLevels[static_cast<size_t>(handedOn - 1) % impulseLevels.size()];
      for (int i = 0; i < n; ++i, ++frame)
        link[i] = linkState == kLinkNormal   ? Input(frame)
                  : linkState == kLinkImpulse ? (i == 0 ? impulse : 0.0)
                                              : 0.0;
      for (int i = 0; i < n; ++i)
        post[i] = gain * Chain(link[i]) + hum + (ownProgramme ? ownProgramme(frame - n + i) : 0.0);
      linkState = det.TakeRequest(n);
      if (linkState == kLinkImpulse) ++handedOn;
      for (int i = 0; i < n; ++i) {
        if (!det.Active()) continue;
        ++framesRun;
        det.ProcessSample(post[i], post[i]);
        if (!det.Active()) {
          det.mDone = 1;
          result = det.mResult;
          det.Cancel();  // request normal, not active, not done
          ended = true;
        }
      }
    }
    // What the receiver's end steps hand on: the sender plays its input again.
    if (ended) linkState = det.TakeRequest(blockSize);
    return result;
  }
};

// Starts a measurement and runs its lead-in on silence up to the first impulse's hand-on,
// in a block of n frames.
void StartAndHandOn(LatencyDetector& d, int n) {
  d.Start();
  // The lead-in is over within kEarlyFrames; a detector that stops meanwhile fails here.
  for (int i = 0; i < LatencyDetector::kEarlyFrames && d.Request() == kLinkSilence; ++i)
    d.ProcessSample(0.0, 0.0);
  ASSERT_EQ(d.Request(), kLinkImpulse);
  EXPECT_EQ(d.TakeRequest(n), kLinkImpulse);
}

// Feeds blocks of n frames of silence, each after a hand-on that may hand an impulse on,
// until one does, at most `blocks` of them. Whether one did.
bool HandOnWithin(LatencyDetector& d, int n, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    if (d.TakeRequest(n) == kLinkImpulse) return true;
    for (int i = 0; i < n; ++i) d.ProcessSample(0.0, 0.0);
  }
  return false;
}

// Feeds silence until the current try's count past its start offset is `at`.
void SilenceUntil(LatencyDetector& d, int at) {
  while (d.Active() && d.mCount - d.mStartOffset < at) d.ProcessSample(0.0, 0.0);
}

// Blocks of n frames a confirming impulse waits at most after the frame it answers: the
// tail, the block it ends in, the drawn blocks and the spacings of earlier impulses it skips.
int WaitBlocks(int n) {
  return (LatencyDetector::kTailFrames + n - 1) / n + 1 + LatencyDetector::kWaitBlocks +
         LatencyDetector::kWaitDraws - 1 + 6;
}

// Hands the impulse asked for on within the blocks of n frames a confirmation may wait, then
// feeds silence up to the count `at` and one frame of `level` there.
void HearAt(LatencyDetector& d, int n, int at, double level) {
  ASSERT_TRUE(HandOnWithin(d, n, WaitBlocks(n)));
  SilenceUntil(d, at);
  d.ProcessSample(level, level);
}

// The longest a measurement listens, with blocks of n frames.
long Bound(int n) { return LatencyDetector::MaxFrames(n); }

// Frames the two confirmations of a clean chain wait at most, blocks of n frames: the tail,
// the block it ends in and the drawn blocks each, and a block, then three, for the spacings
// of earlier impulses they do not repeat.
long WaitFrames(int n) {
  return 2L * (LatencyDetector::kTailFrames +
               long{LatencyDetector::kWaitBlocks + LatencyDetector::kWaitDraws} * n) +
         4L * n;
}

// The longest a measurement of a chain with silence in it at the click takes: the lead-in
// below kEarlyFrames, a first try that hears nothing (a unity chain), then the detection and
// its two confirmations.
long CleanBound(int n, long latency) {
  const int leadIn = std::max(0, LatencyDetector::kEarlyFrames - n);
  return leadIn + LatencyDetector::kWindowFrames + 3 * latency + WaitFrames(n) + 5L * n;
}

// The host loop's blocks a clean measurement of a chain of latency L takes at most.
long CleanBlocks(int n, long latency) {
  return 2 + (LatencyDetector::kEarlyFrames + 3 * latency + WaitFrames(n) + 10L * n) / n;
}

}  // namespace

// A detector left in the middle of a measurement, with a raised threshold, a try used up
// and another block size, measures after Reset and Start exactly as a new one does.
TEST(LatencyDetector, ResetAndStartKeepNothingOfAnEarlierMeasurement) {
  Rig fresh(256, 300, 2.0);
  const int expected = fresh.Measure(5000);
  ASSERT_EQ(expected, 300);

  Rig used(256, 300, 2.0);
  used.det.Reset(64);
  StartAndHandOn(used.det, 64);
  // Too early to be the impulse: the try is spoilt and runs out.
  used.det.ProcessSample(3.0, 3.0);
  for (int i = 0; i < 64 + LatencyDetector::kWindowFrames; ++i) used.det.ProcessSample(0.0, 0.0);
  ASSERT_EQ(used.det.mTries, 1);
  used.det.mThresholdDb = 9.5;  // as a loud unspoilt try would have left it
  used.det.mPhase = Phase::kAwaitSpoiltTry;
  used.det.Reset(256);
  EXPECT_FALSE(used.det.Active());
  // Only the generator the waits are drawn from carries over, on purpose: as a new one's.
  used.det.mRandom = LatencyDetector{}.mRandom;
  used.det.mLinkedFrames = 0;
  EXPECT_EQ(used.Measure(5000), expected);
  EXPECT_EQ(used.framesRun, fresh.framesRun);
}

TEST(LatencyDetector, InactiveChangesNothing) {
  LatencyDetector d;
  d.Reset(128);
  d.mCount = 5;
  d.mPeak = 0.25;
  const LatencyDetector before = d;
  d.ProcessSample(2.0, 2.0);
  d.ProcessSample(0.0, 0.0);
  ExpectSame(d, before);
  const double x[3] = {5.0, 5.0, 5.0};
  EXPECT_EQ(d.ProcessBlock(x, x, 3), 0);
  ExpectSame(d, before);
}

TEST(LatencyDetector, ResetDuringAMeasurementEndsItWithoutResult) {
  LatencyDetector d;
  d.Reset(64);
  StartAndHandOn(d, 64);
  for (int i = 0; i < 10; ++i) d.ProcessSample(0.0, 0.0);
  d.Reset(32);
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.mDone, 0);
  EXPECT_EQ(d.Request(), kLinkNormal);
  EXPECT_EQ(d.mStartOffset, 32);
  EXPECT_EQ(d.mCount, 10);
}

TEST(LatencyDetector, TakeRequestHandsOnAndZeroesTheCount) {
  LatencyDetector d;
  d.Reset(64);
  EXPECT_EQ(d.TakeRequest(64), kLinkNormal);  // idle
  EXPECT_EQ(d.Request(), kLinkNormal);
  // Blocks below kEarlyFrames: silence first, the impulse after the lead-in.
  d.Start();
  EXPECT_EQ(d.mLeadIn, LatencyDetector::kEarlyFrames - 64);
  EXPECT_EQ(d.TakeRequest(64), kLinkSilence);
  d.Reset(LatencyDetector::kEarlyFrames);
  d.Start();
  EXPECT_EQ(d.mLeadIn, 0);
  d.mCount = 50;
  // The start offset is the hand-on block's, not the block size at the reset.
  EXPECT_EQ(d.TakeRequest(480), kLinkImpulse);
  EXPECT_EQ(d.mCount, 0);
  EXPECT_EQ(d.mStartOffset, 480);
  EXPECT_EQ(d.mTries, 1);
  EXPECT_EQ(d.Request(), kLinkSilence);
  d.mCount = 50;
  EXPECT_EQ(d.TakeRequest(512), kLinkSilence);
  EXPECT_EQ(d.mCount, 50);  // only an impulse request zeroes it
  EXPECT_EQ(d.mStartOffset, 480);
  d.Cancel();
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.mDone, 0);
  EXPECT_EQ(d.Request(), kLinkNormal);
}

// Sender before receiver, blocks of n, a chain of latency L that raises the impulse above
// 1.0: the impulse arrives at count n + L, two more impulses confirm it, the result is L.
TEST(LatencyDetector, MeasuresTheChainLatency) {
  for (int n : {1, 7, 64, 512, 1024}) {
    for (int L : {1, 2, 100, 1000, 4096, 176400}) {
      SCOPED_TRACE(testing::Message() << "block " << n << " latency " << L);
      Rig rig(n, L, 2.0);
      EXPECT_EQ(rig.Measure(CleanBlocks(n, L)), L);
      EXPECT_TRUE(rig.ended);
      EXPECT_FALSE(rig.det.Active());
      EXPECT_EQ(rig.det.Request(), kLinkNormal);
      EXPECT_EQ(rig.det.mFound, 1);
      // The first try listens a window past the impulse's earliest arrival, so even the
      // longest chain is found on it; the second and third confirm it.
      EXPECT_EQ(rig.det.mTries, 3);
      EXPECT_EQ(rig.det.mPeak, 2.0);
      EXPECT_LE(rig.framesRun, CleanBound(n, L));
    }
  }
}

// The corners of block size, latency and chain gain, and the long chains that used to come
// out whole blocks short: each try listens until a window past its own impulse's earliest
// arrival, and no earlier impulse is still on its way when the next is handed on.
TEST(LatencyDetector, MeasuresExactlyAtTheCornersOfBlockLatencyAndGain) {
  struct Case {
    int n, L;
    double gain;
  };
  const Case cases[] = {
      {8192, 176400, 2.0}, {2048, 176200, 2.0}, {1000, 176000, 1.0}, {1000, 176399, 1.0},
      {1000, 176400, 1.0}, {8192, 176400, 1.0}, {8192, 176400, 1e-8}, {8192, 0, 1e-8},
      {8192, 8191, 1.0},   {8192, 8192, 2.0},   {1, 176400, 1.0},    {1, 176400, 1e-8},
      {1, 0, 1.0},         {7, 176399, 2.0},    {4096, 173000, 0.5}, {8191, 1, 1e-8},
      {512, 300, 4.0},     {512, 300, 0.001},  // +12 dB and -60 dB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.n << " latency " << c.L << " gain " << c.gain);
    Rig rig(c.n, c.L, c.gain);
    EXPECT_EQ(rig.Measure(Bound(c.n) / c.n + 2), c.L);
    EXPECT_EQ(rig.det.mFound, 1);
    EXPECT_LE(rig.framesRun, CleanBound(c.n, c.L));
  }
}

namespace {
const double kPi = 3.141592653589793;
double Noise(long f) {
  // Uniform in [-1, 1], reproducible.
  uint32_t h = static_cast<uint32_t>(f) * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<double>(h) / 4294967295.0 * 2.0 - 1.0;
}
}  // namespace

// What used to give a confident wrong number, each through the same host loop: programme
// still in the chain at the click, programme on the receiver's own track with no path from
// the sender, a chain longer than the delay lines hold (an impulse of one try landing in the
// next), a short host block right after the hand-on. Each gives the latency or nothing.
TEST(LatencyDetector, ConfirmsOnlyTheChainsLatency) {
  struct Case {
    const char* name;
    int n;
    long L;
    double gain;
    double (*programme)(long);  // in the chain before the click
    long prerollBlocks;
    double (*own)(long);  // on the receiver's track
    std::vector<int> firstBlocks;
    int expected;  // -1: nothing found
  };
  const auto sine60 = [](long f) { return 0.5 * std::sin(2.0 * kPi * 60.0 * f / 44100.0); };
  const auto noise = [](long f) { return 0.5 * Noise(f); };
  const auto quietNoise = [](long f) { return 0.017 * Noise(f + 12345); };
  const double nine = std::pow(10.0, 9.0 / 20.0);
  const Case cases[] = {
      {"sine +3 dBFS at the click", 1000, 3000, nine, sine60, 0, nullptr, {}, 3000},
      {"sine, two blocks in", 1000, 3000, nine, sine60, 2, nullptr, {}, 3000},
      {"noise burst through +12 dB", 512, 20000, 4.0, noise, 20, nullptr, {}, 20000},
      {"sine through unity", 1000, 3000, 1.0, [](long f) { return std::sin(f * 0.01); }, 4,
       nullptr, {}, 3000},
      {"no path, noise on the receiver", 512, 300, 0.0, nullptr, 0, quietNoise, {}, -1},
      {"chain of 192000 at +6 dB", 512, 192000, 2.0, nullptr, 0, nullptr, {}, -1},
      {"chain of 192000 at unity", 8192, 192000, 1.0, nullptr, 0, nullptr, {}, -1},
      {"a 480-frame block at the hand-on", 512, 1000, 2.0, nullptr, 0, nullptr, {480}, 1000},
      {"short blocks, then long", 512, 1000, 2.0, nullptr, 0, nullptr, {480, 100, 7}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.n, c.L, c.gain);
    rig.programme = c.programme;
    rig.ownProgramme = c.own;
    rig.firstBlocks = c.firstBlocks;
    rig.Preroll(c.prerollBlocks);
    const int got = rig.Measure(Bound(c.n) / c.n + 2);
    EXPECT_TRUE(rig.ended);
    EXPECT_LE(rig.framesRun, Bound(c.n));
    if (c.expected < 0) {
      EXPECT_EQ(rig.det.mFound, 0) << got;
    } else {
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(rig.det.mFound, 1);
    }
  }
}

// Chains longer than a try: an impulse of ours lands in a later try and may be detected. Its
// confirmation must not be another impulse of ours that lands as far behind the
// confirmation's own hand-on: the latencies here were confirmed wrongly (as 177398 and
// 177399) while the confirmation went out at the spacing of two earlier impulses.
TEST(LatencyDetector, NoEchoOfAnEarlierImpulseIsConfirmed) {
  struct Case {
    int n;
    long L;
  };
  const Case cases[] = {{1000, 356398}, {1000, 356399}, {512, 355574}, {512, 355575}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.n << " latency " << c.L);
    Rig rig(c.n, c.L, 2.0);
    rig.Measure(Bound(c.n) / c.n + 2);
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(rig.det.mFound, 0) << rig.result;
    EXPECT_LE(rig.framesRun, Bound(c.n));
  }
  // And over the range, sparsely: never a result but the chain's own, clamped later.
  for (int n : {64, 1000, 8192}) {
    for (long L = 176401; L < 400000; L += 9973) {
      SCOPED_TRACE(testing::Message() << "block " << n << " latency " << L);
      Rig rig(n, L, 2.0);
      const int got = rig.Measure(Bound(n) / n + 2);
      EXPECT_TRUE(rig.ended);
      if (rig.det.mFound) {
        EXPECT_EQ(got, L);
      }
      EXPECT_LE(rig.framesRun, Bound(n));
    }
  }
}

// A detection is confirmed only by a frame at the same count, nothing above the threshold
// before it, and as loud as the detection (within 1 dB): a louder burst of programme that
// fell on the count, or an impulse of ours where the programme was, confirms nothing.
TEST(LatencyDetector, ConfirmationNeedsTheSameCountAndLevel) {
  struct Case {
    const char* name;
    int earlyAt;          // a frame above the threshold before the count (-1: none)
    int confirmAt;        // where the confirming frame sounds (-1: nowhere)
    double confirmLevel;  // its mean magnitude; the detection's is 1.5
    bool confirmed;
  };
  const Case cases[] = {
      {"same count and level", -1, 100, 1.5, true},
      {"1 dB louder", -1, 100, 1.5 * 1.12, true},
      {"1 dB quieter", -1, 100, 1.5 / 1.12, true},
      {"louder by 2.5 dB", -1, 100, 2.0, false},
      {"quieter by 6 dB", -1, 100, 0.75 + 0.26, false},
      {"a frame later", -1, 101, 1.5, false},
      {"a frame earlier", -1, 99, 1.5, false},
      {"nothing at all", -1, -1, 0.0, false},
      {"something before it", 40, 100, 1.5, false},
      {"something before the start offset", -10, 100, 1.5, false},
  };
  for (int second = 0; second < 2; ++second) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (second ? ", second confirmation" : ""));
      LatencyDetector d;
      d.Reset(64);
      StartAndHandOn(d, 64);
      SilenceUntil(d, 100);
      d.ProcessSample(1.5, 1.5);
      ASSERT_TRUE(d.Active());
      EXPECT_EQ(d.mPhase, Phase::kAwaitConfirmation);
      EXPECT_EQ(d.mCandidate, 100);
      EXPECT_EQ(d.mFound, 0);
      EXPECT_EQ(d.Request(), kLinkImpulse);  // asked for, to go out after its wait
      // The rest of the detected impulse, in its tail, spoils nothing.
      d.ProcessSample(1.2, 1.2);
      ASSERT_TRUE(HandOnWithin(d, 64, WaitBlocks(64)));
      EXPECT_EQ(d.mPhase, Phase::kConfirmation);
      if (second) {
        SilenceUntil(d, 100);
        d.ProcessSample(1.5, 1.5);
        ASSERT_EQ(d.mPhase, Phase::kAwaitConfirmation);
        EXPECT_EQ(d.mConfirmed, 1);
        ASSERT_TRUE(HandOnWithin(d, 64, WaitBlocks(64)));
        EXPECT_NE(d.mEmitted[2] - d.mEmitted[1], d.mEmitted[1] - d.mEmitted[0]);
        EXPECT_EQ(d.mPhase, Phase::kConfirmation);
      }
      if (c.earlyAt != -1) {
        SilenceUntil(d, c.earlyAt);
        d.ProcessSample(1.5, 1.5);
      }
      if (c.confirmAt >= 0) {
        SilenceUntil(d, c.confirmAt);
        d.ProcessSample(c.confirmLevel, c.confirmLevel);
      }
      SilenceUntil(d, 200);
      const bool found = c.confirmed && second;
      EXPECT_EQ(d.mFound, found ? 1 : 0);
      EXPECT_EQ(d.Active(), !found);
      if (found) {
        EXPECT_EQ(d.mResult, 100);
        continue;
      }
      if (c.confirmed) {
        EXPECT_EQ(d.mPhase, Phase::kAwaitConfirmation);
        continue;
      }
      // Not confirmed: the try runs out a window after its hand-on; nothing heard meanwhile
      // counts. After a first confirmation, no try and its two confirmations fit any more.
      d.ProcessSample(3.0, 3.0);
      while (d.Request() != kLinkImpulse && d.Active()) {
        ASSERT_LT(d.mCount, 64 + LatencyDetector::kWindowFrames);
        d.ProcessSample(0.0, 0.0);
      }
      EXPECT_EQ(d.mCount, 64 + LatencyDetector::kWindowFrames);
      EXPECT_EQ(d.mThresholdDb, 0.0);  // a try that did not confirm leaves the threshold
      if (second) {
        EXPECT_FALSE(d.Active());
        EXPECT_EQ(d.mFound, 0);
        continue;
      }
      EXPECT_EQ(d.mPhase, Phase::kAwaitTry);
      EXPECT_EQ(d.TakeRequest(64), kLinkImpulse);
      EXPECT_EQ(d.mPhase, Phase::kTry);
      SilenceUntil(d, 100);
      d.ProcessSample(1.5, 1.5);
      EXPECT_EQ(d.mCandidate, 100);
    }
  }
}

// Programme still in the chain when the measurement starts sounds before the impulse can
// have come through: that try is not trusted and runs out, by then the chain carries only
// silence, and the next impulse gives the latency, at any loudness of the programme.
TEST(LatencyDetector, LoudProgrammeInTheChainIsWaitedOut) {
  struct Case {
    int n, L;
    double gain;
    double (*programme)(long);
  };
  const auto sine = [](long f) { return std::sin(2.0 * 3.141592653589793 * 1000.0 * f / 48000.0); };
  const auto noise = [](long f) {
    // Uniform in [-a, a] at -3 dBFS RMS, reproducible.
    const uint32_t h = static_cast<uint32_t>(f) * 2654435761u;
    return (static_cast<double>(h) / 4294967295.0 * 2.0 - 1.0) * std::sqrt(3.0) * 0.7079457843841379;
  };
  const double oneDb = std::pow(10.0, 1.0 / 20.0);
  const Case cases[] = {
      {512, 300, oneDb, sine}, {512, 300, 2.0, noise}, {64, 2000, oneDb, sine},
      {8192, 176400, 2.0, noise}, {512, 300, 1.0, noise},  // unity: needs a later try
      // Small blocks: the lead-in hears the programme before the impulse is asked for.
      {1, 300, oneDb, sine},    {8, 5000, oneDb, sine},    {2, 5, oneDb, sine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.n << " latency " << c.L << " gain " << c.gain);
    Rig rig(c.n, c.L, c.gain);
    rig.programme = c.programme;
    rig.Preroll(c.L / c.n + 4);
    EXPECT_EQ(rig.Measure(Bound(c.n) / c.n + 2), c.L);
    EXPECT_EQ(rig.det.mFound, 1);
    EXPECT_LE(rig.framesRun, Bound(c.n));
  }
}

// A chain that is never quiet (its own sound above every threshold) gives no result, and
// the measurement still ends within its bound; so does one that silences the impulse.
TEST(LatencyDetector, EndsWithinItsBoundWhenNothingIsFound) {
  for (int n : {1, 512, 8192}) {
    SCOPED_TRACE(n);
    Rig loud(n, 300, 1.0);
    loud.hum = 5.0;
    EXPECT_EQ(loud.Measure(Bound(n) / n + 2), 0);
    EXPECT_TRUE(loud.ended);
    EXPECT_EQ(loud.det.mFound, 0);
    EXPECT_LE(loud.framesRun, Bound(n));

    Rig mute(n, 300, 0.0);
    EXPECT_EQ(mute.Measure(Bound(n) / n + 2), 0);
    EXPECT_TRUE(mute.ended);
    EXPECT_EQ(mute.det.mFound, 0);
    EXPECT_EQ(mute.det.mTries, 3);  // the last two impulses are kept for confirmations
    EXPECT_GE(mute.framesRun, 3L * (n + LatencyDetector::kWindowFrames));
    EXPECT_LE(mute.framesRun, Bound(n));
  }
}

// One detector, two measurements: the second starts from nothing the first left.
TEST(LatencyDetector, TwoMeasurementsInARow) {
  Rig rig(512, 700, 2.0);
  EXPECT_EQ(rig.Measure(CleanBlocks(512, 700)), 700);
  EXPECT_EQ(rig.det.mPeak, 2.0);
  rig.gain = 0.5;
  EXPECT_EQ(rig.Measure(Bound(512) / 512 + 2), 700);
  EXPECT_EQ(rig.det.mTries, 4);
  EXPECT_NEAR(rig.det.mThresholdDb, LinearToDb(0.5) - 0.001, 1e-12);
  EXPECT_EQ(rig.det.mFound, 1);
}

TEST(LatencyDetector, ResetKeepsTheResultAndThePeak) {
  Rig rig(256, 90, 2.0);
  ASSERT_EQ(rig.Measure(CleanBlocks(256, 90)), 90);
  rig.det.Reset(128);
  EXPECT_EQ(rig.det.mResult, 90);
  EXPECT_EQ(rig.det.mPeak, 2.0);
  EXPECT_EQ(rig.det.mFound, 1);
  EXPECT_EQ(rig.det.mStartOffset, 128);
}

// A chain of latency 0: the detection falls exactly on the start offset, and its
// confirmations end the measurement with the result 0.
TEST(LatencyDetector, DetectionExactlyAtTheStartOffsetEndsWithZero) {
  Rig rig(256, 0, 2.0);
  EXPECT_EQ(rig.Measure(CleanBlocks(256, 0)), 0);
  EXPECT_TRUE(rig.ended);
  EXPECT_EQ(rig.det.mFound, 1);

  LatencyDetector d;
  d.Reset(64);
  StartAndHandOn(d, 64);
  for (int i = 0; i < 64; ++i) d.ProcessSample(0.0, 0.0);
  d.ProcessSample(1.5, 1.5);
  EXPECT_EQ(d.mCandidate, 0);
  HearAt(d, 64, 0, 1.5);
  EXPECT_EQ(d.mConfirmed, 1);
  HearAt(d, 64, 0, 1.5);
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.mResult, 0);
  EXPECT_EQ(d.mFound, 1);
  EXPECT_EQ(d.mCount, 65);
}

// Unity gain: the first impulse (x = 1.0) is not above 0 dB; after the first window a new
// impulse is requested and judged against -0.001 dB, which gives L, and two more confirm it.
TEST(LatencyDetector, UnityGainNeedsTheSecondTry) {
  const int n = 512, L = 300;
  Rig rig(n, L, 1.0);
  const int got = rig.Measure(2 + CleanBound(n, L) / n);
  EXPECT_TRUE(rig.ended);
  EXPECT_EQ(got, L);
  EXPECT_GT(rig.framesRun, 177400);
  EXPECT_EQ(rig.det.mThresholdDb, LinearToDb(1.0) - 0.001);
  EXPECT_EQ(rig.det.mThresholdDb, -0.001);
  EXPECT_EQ(rig.det.mTries, 4);
}

// A detection before the impulse can have arrived is something else in the chain: the
// measurement goes on without a new request, and nothing later in that try is taken for the
// impulse; the next try, handed on when this one has run out, measures.
TEST(LatencyDetector, DetectionBeforeTheStartOffsetSpoilsOnlyItsTry) {
  LatencyDetector d;
  d.Reset(64);
  StartAndHandOn(d, 64);
  for (int i = 0; i < 10; ++i) d.ProcessSample(0.0, 0.0);
  d.ProcessSample(-3.0, 1.0);  // mean magnitude 2.0 > 1.0
  EXPECT_EQ(d.mResult, 0);
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.Request(), kLinkSilence);
  EXPECT_EQ(d.mCount, 11);
  EXPECT_EQ(d.mPeak, 2.0);
  for (int i = 11; i < 64 + 40; ++i) d.ProcessSample(0.0, 0.0);
  d.ProcessSample(2.5, 2.5);  // where an impulse 40 late would be: not trusted
  EXPECT_EQ(d.mPhase, Phase::kSpoiltTry);
  for (int i = 64 + 41; i < 64 + LatencyDetector::kWindowFrames - 1; ++i) {
    d.ProcessSample(0.0, 0.0);
    ASSERT_EQ(d.Request(), kLinkSilence);
  }
  d.ProcessSample(0.0, 0.0);  // a window past the start offset
  EXPECT_EQ(d.Request(), kLinkImpulse);
  EXPECT_EQ(d.mTries, 1);
  EXPECT_EQ(d.mThresholdDb, 0.0);  // the spoilt try's loudness is not the impulse's
  EXPECT_EQ(d.mPeak, 0.0);
  d.TakeRequest(64);
  for (int i = 0; i < 64 + 40; ++i) d.ProcessSample(0.0, 0.0);
  d.ProcessSample(2.5, 2.5);
  EXPECT_EQ(d.mCandidate, 40);
  HearAt(d, 64, 40, 2.5);
  HearAt(d, 64, 40, 2.5);
  EXPECT_EQ(d.mResult, 40);
  EXPECT_EQ(d.mFound, 1);
  EXPECT_FALSE(d.Active());
}

// Three windows without a detection: the last two impulses are kept for confirmations, so
// the measurement ends with nothing found.
TEST(LatencyDetector, ThreeWindowsWithoutDetection) {
  LatencyDetector d;
  d.Reset(128);
  StartAndHandOn(d, 128);
  for (int i = 1; i < 128 + 177400; ++i) {
    d.ProcessSample(0.0, 0.0);
    ASSERT_EQ(d.mCount, i);
  }
  EXPECT_EQ(d.Request(), kLinkSilence);
  d.ProcessSample(0.0, 0.0);  // a window past the start offset ends the first try
  EXPECT_EQ(d.mTries, 1);
  EXPECT_EQ(d.Request(), kLinkImpulse);
  EXPECT_EQ(d.mThresholdDb, -144.001);  // silence throughout: LinearToDb(0) - 0.001
  EXPECT_EQ(DbToLinear(d.mThresholdDb), 0.0);
  EXPECT_TRUE(d.Active());
  // Frames before the hand-on belong to no try, but what sounds there spoils the next.
  for (int i = 0; i < 5; ++i) d.ProcessSample(9.0, 9.0);
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.mPeak, 0.0);
  EXPECT_EQ(d.mPhase, Phase::kAwaitSpoiltTry);
  for (int t = 2; t <= 3; ++t) {
    SCOPED_TRACE(t);
    d.TakeRequest(128);
    EXPECT_EQ(d.mTries, t);
    for (int i = 0; i < 128 + 177399; ++i) d.ProcessSample(0.0, 0.0);
    EXPECT_TRUE(d.Active());
    d.ProcessSample(0.0, 0.0);
  }
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.mResult, 0);
  EXPECT_EQ(d.mFound, 0);

  // The same through the host loop with a chain that silences everything.
  Rig rig(512, 100, 0.0);
  EXPECT_EQ(rig.Measure(Bound(512) / 512 + 2), 0);
  EXPECT_TRUE(rig.ended);
  EXPECT_GE(rig.framesRun, 3 * 177400);
}

// After a silent first window the threshold is -144.001 dB (linear 0.0): any non-zero
// sample counts as a detection.
TEST(LatencyDetector, AfterSilenceAnyNonZeroSampleIsDetected) {
  LatencyDetector d;
  d.Reset(16);
  StartAndHandOn(d, 16);
  for (int i = 0; i < 16 + 177400; ++i) d.ProcessSample(0.0, 0.0);
  ASSERT_EQ(d.mTries, 1);
  d.TakeRequest(16);
  for (int i = 0; i < 16 + 5; ++i) d.ProcessSample(0.0, 0.0);
  d.ProcessSample(1e-300, 0.0);
  EXPECT_EQ(d.mCandidate, 5);
  HearAt(d, 16, 5, 0.5e-300);  // the same mean magnitude
  HearAt(d, 16, 5, 0.5e-300);  // the same mean magnitude
  EXPECT_EQ(d.mResult, 5);
  EXPECT_FALSE(d.Active());
}

// A quieter chain: the threshold after the first try sits 0.001 dB below the loudest mean
// magnitude seen, so the same impulse is then detected.
TEST(LatencyDetector, QuietChainIsDetectedOnTheSecondTry) {
  Rig rig(64, 50, 0.3);
  EXPECT_EQ(rig.Measure(2 + (LatencyDetector::kEarlyFrames + CleanBound(64, 50)) / 64), 50);
  EXPECT_NEAR(rig.det.mThresholdDb, LinearToDb(0.3) - 0.001, 1e-12);
}

TEST(LatencyDetector, ProcessBlockStopsAfterTheEndingFrame) {
  LatencyDetector d;
  d.Reset(4);
  StartAndHandOn(d, 4);
  std::vector<double> l(32, 0.0), r(32, 0.0);
  l[10] = 3.0;  // mean magnitude 1.5 on frame 10: count 10, candidate 6
  EXPECT_EQ(d.ProcessBlock(l.data(), r.data(), 32), 32);
  EXPECT_EQ(d.mCandidate, 6);
  ASSERT_TRUE(HandOnWithin(d, 4, WaitBlocks(4)));
  EXPECT_EQ(d.ProcessBlock(l.data(), r.data(), 32), 32);  // the first confirmation
  EXPECT_EQ(d.mConfirmed, 1);
  ASSERT_TRUE(HandOnWithin(d, 4, WaitBlocks(4)));
  EXPECT_EQ(d.ProcessBlock(l.data(), r.data(), 32), 11);
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.mResult, 6);
  EXPECT_EQ(d.mCount, 11);
  EXPECT_EQ(d.ProcessBlock(l.data(), r.data(), 32), 0);  // inactive: nothing consumed
  StartAndHandOn(d, 4);
  EXPECT_EQ(d.ProcessBlock(r.data(), r.data(), 7), 7);  // still running
  EXPECT_EQ(d.ProcessBlock(r.data(), r.data(), 0), 0);
  EXPECT_EQ(d.mCount, 7);
}

// A frame that is not finite counts as silence: no detection, and the peak that later
// thresholds come from stays finite.
TEST(LatencyDetector, NonFiniteFramesAreSilence) {
  LatencyDetector d;
  d.Reset(64);
  StartAndHandOn(d, 64);
  for (int i = 0; i < 100; ++i) d.ProcessSample(i % 2 ? HUGE_VAL : std::nan(""), -HUGE_VAL);
  EXPECT_TRUE(d.Active());
  EXPECT_EQ(d.Request(), LatencyDetector::kRequestSilence);
  EXPECT_EQ(d.mPeak, 0.0);
  EXPECT_EQ(d.mCount, 100);
  d.ProcessSample(1.5, 1.5);
  EXPECT_EQ(d.mCandidate, 100 - 64);
}

namespace {
// A click of 0.3 every `period` frames, from frame 0 on.
template <int period>
double Clicks(long f) {
  return f % period == 0 ? 0.3 : 0.0;
}
// A tone of `period` frames a cycle, above 0 dBFS at its peak.
template <int period>
double Tone(long f) {
  return 1.5 * std::sin(2.0 * kPi * static_cast<double>(f % period) / period);
}
}  // namespace

// Programme that repeats with a period longer than a block, in a chain of +12 dB or on the
// receiver's own track with no path from the sender, lands on a detection's count again and
// again at its level: it is never confirmed as a latency. Nor are the chain's own impulses
// left on their way when a result is taken.
TEST(LatencyDetector, PeriodicProgrammeIsNeverALatency) {
  struct Case {
    const char* name;
    int n;
    long L;
    double (*programme)(long);  // in the chain, before and during the measurement
    double (*own)(long);        // on the receiver's track
  };
  const Case cases[] = {
      {"clicks every 1024, chain of 176000", 512, 176000, Clicks<1024>, nullptr},
      {"clicks every 1024, chain of 44100", 512, 44100, Clicks<1024>, nullptr},
      {"clicks every 1536, chain of 44100", 512, 44100, Clicks<1536>, nullptr},
      {"clicks every 3000, chain of 100000", 1000, 100000, Clicks<3000>, nullptr},
      {"tone of 128 frames, no path", 32, 300, nullptr, Tone<128>},
      {"tone of 1024 frames, no path", 512, 300, nullptr, Tone<1024>},
      {"clicks every 2048, no path", 256, 300, nullptr, Clicks<2048>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.n, c.L, c.own ? 0.0 : 4.0);
    rig.programme = c.programme;
    rig.ownProgramme = c.own;
    // The programme fills the chain (and keeps playing on the receiver's own track).
    rig.Preroll(c.L / c.n + 400);
    const int got = rig.Measure(Bound(c.n) / c.n + 2);
    EXPECT_TRUE(rig.ended);
    EXPECT_LE(rig.framesRun, Bound(c.n));
    if (rig.det.mFound) {
      EXPECT_EQ(got, c.L);
    }
  }
}

// A measurement started while an impulse of a stopped one is still on its way (it left the
// sender `ago` frames before the start) waits for it before its first impulse, and measures
// the chain; what sounds in that wait spoils nothing, so it takes no longer than a clean one.
TEST(LatencyDetector, ARestartNeverHearsTheStoppedMeasurementsImpulse) {
  struct Case {
    int n;
    long L;
    long ago;
  };
  const Case cases[] = {{512, 170000, 85504}, {512, 44100, 22528}, {1000, 176400, 1000},
                        {64, 100000, 50000},  {8192, 176400, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.n << " latency " << c.L << " ago " << c.ago);
    Rig rig(c.n, c.L, std::sqrt(2.0));
    // The stopped measurement's impulse, then its silence, in the chain.
    const long at = c.L + 1;  // the chain's ring holds L + 1 frames
    rig.Preroll(0);
    for (long f = 0; f < at - c.ago; ++f) rig.Chain(0.0);
    rig.Chain(1.0);
    for (long f = 0; f < c.ago - 1; ++f) rig.Chain(0.0);
    rig.earlierImpulseFrames = static_cast<int>(kMaxDelaySamples + 2L * c.n - c.ago);
    EXPECT_EQ(rig.Measure((Bound(c.n) + rig.earlierImpulseFrames) / c.n + 2), c.L);
    EXPECT_EQ(rig.det.mFound, 1);
    EXPECT_EQ(rig.det.mTries, 3);  // the detection and its confirmations, nothing spoilt
    EXPECT_LE(rig.framesRun, CleanBound(c.n, c.L) + rig.earlierImpulseFrames);
  }
}

// A chain longer than the delay lines hold, within a try's margin: the latency is confirmed,
// but it is nothing found.
TEST(LatencyDetector, ALatencyPastTheDelayLinesIsNothingFound) {
  for (long L : {176401L, 177000L, 177399L}) {
    SCOPED_TRACE(L);
    Rig rig(512, L, 4.0);
    const int got = rig.Measure(Bound(512) / 512 + 2);
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(got, L);
    EXPECT_EQ(rig.det.mFound, 0);
  }
}

// Each confirming impulse goes out past the detected impulse's tail and kWaitBlocks blocks,
// and a number of blocks drawn from kWaitDraws: measurements begun after different numbers
// of linked blocks space their confirmations differently, the two of one measurement never
// alike, and the same blocks draw the same spacings again.
TEST(LatencyDetector, ConfirmationsAreSpacedByDrawnWaits) {
  const int n = 512, L = 300;
  const auto spacings = [&](int idleBlocks) {
    Rig rig(n, L, 2.0);
    rig.idleBlocks = idleBlocks;
    EXPECT_EQ(rig.Measure(CleanBlocks(n, L)), L);
    EXPECT_EQ(rig.det.mTries, 3);
    const int* e = rig.det.mEmitted;
    return std::make_pair(e[1] - e[0], e[2] - e[1]);
  };
  std::vector<int> seen;
  for (int idle = 0; idle < 32; ++idle) {
    SCOPED_TRACE(idle);
    const auto [first, second] = spacings(idle);
    EXPECT_NE(first, second);
    for (int spacing : {first, second}) {
      // From the hand-on that heard it: the impulse's n + L frames, the tail, the blocks.
      const int least = n + L + LatencyDetector::kTailFrames + LatencyDetector::kWaitBlocks * n;
      EXPECT_GE(spacing, least);
      EXPECT_LE(spacing, least + (LatencyDetector::kWaitDraws + 3) * n);
      EXPECT_EQ(spacing % n, 0);
      if (std::find(seen.begin(), seen.end(), spacing) == seen.end()) seen.push_back(spacing);
    }
    EXPECT_EQ(spacings(idle), std::make_pair(first, second));
  }
  EXPECT_GE(seen.size(), 6u);
}

// While a confirming impulse waits, the chain carries the candidate's own response and then
// silence: a frame as loud as the candidate (within the level agreement) past the tail is
// programme, and the try it came from turns spoilt, spends no impulse, and runs out its window
// from its own hand-on. Within the tail, or quieter, it waits on.
TEST(LatencyDetector, ProgrammeAsLoudInTheWaitSpoilsTheTry) {
  struct Case {
    int after;  // frames after the detection
    double level;  // the detection's is 1.5
    bool spoils;
  };
  const Case cases[] = {
      {1, 3.0, false},           {LatencyDetector::kTailFrames, 1.5, false},
      {2049, 1.5, true},         {2049, 1.5 / 1.12, true},
      {2049, 1.5 / 1.13, false}, {9000, 3.0, true},
      {9000, 1.0, false},  // not above the threshold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.after << " frames after, at " << c.level);
    LatencyDetector d;
    d.Reset(64);
    StartAndHandOn(d, 64);
    SilenceUntil(d, 100);
    d.ProcessSample(1.5, 1.5);
    ASSERT_EQ(d.mPhase, Phase::kAwaitConfirmation);
    for (int i = 1; i < c.after; ++i) d.ProcessSample(0.0, 0.0);
    d.ProcessSample(c.level, c.level);
    EXPECT_EQ(d.mPhase, c.spoils ? Phase::kSpoiltTry : Phase::kAwaitConfirmation);
    if (!c.spoils) continue;
    while (d.Active() && d.mPhase == Phase::kSpoiltTry) {
      EXPECT_EQ(d.TakeRequest(64), kLinkSilence);
      for (int i = 0; i < 64 && d.mPhase == Phase::kSpoiltTry; ++i) d.ProcessSample(0.0, 0.0);
    }
    EXPECT_EQ(d.mPhase, Phase::kAwaitTry);
    EXPECT_EQ(d.mTries, 1);
    EXPECT_EQ(d.mCount, 64 + LatencyDetector::kWindowFrames);
    EXPECT_EQ(d.mThresholdDb, 0.0);
  }
}

// Below 512 frames a block the first impulse waits for a lead-in of silence: it leaves the
// sender 512 frames after the click at the earliest, at the start of a block.
TEST(LatencyDetector, TheLeadInIs512Frames) {
  struct Case {
    int n, emitted;
  };
  for (const Case c : {Case{1, 512}, Case{64, 512}, Case{100, 600}, Case{500, 1000},
                       Case{512, 512}, Case{1000, 1000}}) {
    SCOPED_TRACE(c.n);
    LatencyDetector d;
    d.Reset(c.n);
    d.Start();
    ASSERT_TRUE(HandOnWithin(d, c.n, 600));
    EXPECT_EQ(d.mEmitted[0], c.emitted);
  }
}

// What sounds in the lead-in is in the chain before the first impulse: the first try is
// spoilt, and what it hears later is no detection. Of the wait for an earlier measurement's
// impulse, only the lead-in's last 512 - block frames count (such an impulse comes before).
TEST(LatencyDetector, SoundInTheLeadInSpoilsTheFirstTry) {
  struct Case {
    int earlier;  // Start's frames for an earlier measurement's impulse
    int loudAt;   // the frame of the lead-in that sounds (-1: none)
    bool spoilt;
  };
  const Case cases[] = {{0, -1, false}, {0, 0, true},       {0, 447, true},
                        {1000, 100, false}, {1000, 551, false}, {1000, 552, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.earlier << " " << c.loudAt);
    LatencyDetector d;
    d.Reset(64);
    d.Start(c.earlier);
    for (int i = 0; d.Request() != kLinkImpulse; ++i) d.ProcessSample(i == c.loudAt ? 3.0 : 0.0, 0.0);
    EXPECT_EQ(d.TakeRequest(64), kLinkImpulse);
    EXPECT_EQ(d.mPhase, c.spoilt ? Phase::kSpoiltTry : Phase::kTry);
    SilenceUntil(d, 100);
    d.ProcessSample(1.5, 1.5);
    EXPECT_EQ(d.mPhase, c.spoilt ? Phase::kSpoiltTry : Phase::kAwaitConfirmation);
  }
}

// However the tries fail, no more impulses are handed on than mMaxTries allows (at most
// kMaxTriesDefault): a chain that silences them, one longer than a try, one whose impulses
// come back at other levels (a detection, a confirmation louder; a detection, one
// confirmation, the next louder: five), and the last with fewer tries allowed.
TEST(LatencyDetector, NoMoreImpulsesThanTheTriesAllow) {
  struct Case {
    const char* name;
    long L;
    double gain;
    std::vector<double> levels;
    int maxTries, handedOn;
  };
  const Case cases[] = {
      {"silenced", 300, 0.0, {}, LatencyDetector::kMaxTriesDefault, 3},
      {"longer than a try", 192000, 2.0, {}, LatencyDetector::kMaxTriesDefault, 3},
      {"levels 2 4 2 2 4", 300, 2.0, {1.0, 2.0, 1.0, 1.0, 2.0}, LatencyDetector::kMaxTriesDefault,
       5},
      {"the same, three tries", 300, 2.0, {1.0, 2.0, 1.0, 1.0, 2.0}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(512, c.L, c.gain);
    rig.impulseLevels = c.levels;
    rig.det.mMaxTries = c.maxTries;
    rig.Measure(Bound(512) / 512 + 2);
    EXPECT_TRUE(rig.ended);
    EXPECT_EQ(rig.det.mFound, 0);
    EXPECT_EQ(rig.handedOn, c.handedOn);
    EXPECT_EQ(rig.det.mTries, c.handedOn);
  }
}
