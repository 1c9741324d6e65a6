#pragma once
// The fast kernels of the block path: the receiver's chunk match and mix, its meters' per-chunk
// results and the sender's drive, two frames a step where they can. Each one's comment names
// the frame-by-frame step of audio_block.cpp it is equal to, bit for bit; first comes what
// those steps share with the kernels. Included by audio_block.cpp alone and kept in an
// anonymous namespace, so the kernels stay in that file's translation unit and are inlined
// into the block path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <type_traits>

#include "engine/dsp/levels.h"
#include "engine/match_follow.h"
#include "engine/parameters.h"

namespace {
// ---- shared by the frame-by-frame steps and the kernels ----

// A gain that divides or multiplies audio never goes below the parameters' -144 dB floor,
// so the output stays finite and continuous with the neighbouring settings. The sender and
// the receiver apply the same floored value, so what one divides the other takes back.
// A gain that is not a number counts as unity, never as the floor's largest boost.
inline double FlooredGain(double gain) {
  if (std::isnan(gain)) return 1.0;
  return gain > kMinLinear ? gain : kMinLinear;
}

// What a receiver's processed frame puts out, by the block's settings: the pre-FX side (A/B
// on A), the post-FX side (B) or the delta, each as matched in its match mode.
enum MixKind {
  kMixPre,           // pre
  kMixPreGained,     // pre x pre-FX gain (gain stage)
  kMixPost,          // post / gain difference
  kMixPostStaged,    // post / drive x pre-FX gain (gain stage)
  kMixPostInverse,   // post, matched by the sender's division (InverseMatch)
  kMixDelta,         // pre - post / gain difference
  kMixDeltaStaged,   // pre x pre-FX gain - post / drive x pre-FX gain
  kMixDeltaInverse,  // pre x the division taken back - post
};

// The kind the settings ask for.
int PickMixKind(int abfx, int delta, int match, int inverseMatch) {
  const bool gainStage = match == kMatchGainStage;
  const bool inverse = !gainStage && inverseMatch != 0;
  if (abfx == 0) return gainStage ? kMixPreGained : kMixPre;
  if (delta == 1) return gainStage ? kMixDeltaStaged : inverse ? kMixDeltaInverse : kMixDelta;
  return gainStage ? kMixPostStaged : inverse ? kMixPostInverse : kMixPost;
}

// Calls f with the kind as a constant of its type (std::integral_constant), so the loop or
// sample f runs is compiled for that kind and looks at no setting per frame.
template <class F>
inline void WithMixKind(int kind, F&& f) {
  switch (kind) {
    case kMixPre: f(std::integral_constant<int, kMixPre>{}); break;
    case kMixPreGained: f(std::integral_constant<int, kMixPreGained>{}); break;
    case kMixPost: f(std::integral_constant<int, kMixPost>{}); break;
    case kMixPostStaged: f(std::integral_constant<int, kMixPostStaged>{}); break;
    case kMixPostInverse: f(std::integral_constant<int, kMixPostInverse>{}); break;
    case kMixDelta: f(std::integral_constant<int, kMixDelta>{}); break;
    case kMixDeltaStaged: f(std::integral_constant<int, kMixDeltaStaged>{}); break;
    default: f(std::integral_constant<int, kMixDeltaInverse>{}); break;
  }
}

// One chunk's match and mix: inputs, settings, and the state the frames carry on. MixFrame
// fills in only the settings MixSample reads.
struct ChunkMix {
  const double* pre[2];
  const double* post[2];
  double* out[2];
  const unsigned char* flags;
  const double* preLevel;
  const double* postLevel;
  MatchFollow* follow;  // automatic match: the rule's state, carried on frame by frame
  int n;
  int match;
  int window;
  int count;  // the post-FX meter's count, as ProcessSample keeps it
  double gainDiff;
  int mute;
  int fadeCounter;
  double fadeLength;
  // The gains that went with the chunk's frames (FrameGains): the pre-FX division, the drive
  // and the inverse gain the sender divided the frames' samples by.
  double preGain, driveDivisor;
  double appliedInverse;
  int metered = 0;  // metered frames so far
  bool allMetered = false;  // every frame of the chunk is metered, so no flag needs a look
};

// One output sample of a frame whose samples the sender divided by a: MixSample<kKind, true>
// is MixFrame's, for every frame. Both sides play at the level the frame has without that
// division, times the match: so a toggle of A/B or of InverseMatch, which changes the division
// only from the sender's next block on (and after the latency), plays every frame at matched
// level. With InverseMatch the sender's division is the post-FX side's match; where it did
// not divide (a is 1.0) the receiver matches.
// kDivided false, for the kernels: the chunk's one division is none (1.0) for a kind without
// InverseMatch and the sender's match (not 1.0) for one with it, so the sums need not look at
// it: taken as the constant 1.0, or as no division, they are MixSample<kKind, true>'s, bit
// for bit.
// excess: with InverseMatch in automatic match, how far the gain difference lies above the
// trusted gain the sender divides by (1.0 or more): the post-FX side takes that part here, at
// once, so the sender's division changes only with the trusted gain.
template <int kKind, bool kDivided>
inline double MixSample(double pre, double post, bool hasPre, double gainDivisor, double a,
                        double excess, const ChunkMix& m) {
  constexpr bool kInverse = kKind == kMixPostInverse || kKind == kMixDeltaInverse;
  if (!kDivided && !kInverse) a = 1.0;
  const double matchedInverse = kDivided && a == 1.0 ? post / gainDivisor : post / excess;
  switch (kKind) {
    case kMixPre: return hasPre ? pre * a : 0.0;
    case kMixPreGained: return hasPre ? pre * m.preGain * a : 0.0;
    case kMixPost: return post / gainDivisor * a;
    case kMixPostStaged: return post / m.driveDivisor * m.preGain * a;
    case kMixPostInverse: return matchedInverse;
    case kMixDelta: return hasPre ? pre * a - post / gainDivisor * a : 0.0;
    case kMixDeltaStaged:
      return hasPre ? pre * m.preGain * a - post / m.driveDivisor * m.preGain * a : 0.0;
    default: return hasPre ? pre * a - matchedInverse : 0.0;
  }
}

// The part of the automatic match's gain difference that the sender's division a of a frame
// leaves to the post-FX side, 1.0 or more: the gain difference over the smaller of a and the
// trusted gain the sender divides by now. a is exact where the latency is set right; the
// trusted gain stands in where the chain takes a new division some frames before or after
// a's, and the smaller of the two errs quiet.
inline double InverseExcess(double gainDiff, double trusted, double a) {
  const double t = FlooredGain(trusted);
  const double e = FlooredGain(gainDiff) / (a < t ? a : t);
  return e > 1.0 ? e : 1.0;
}

// ---- the kernels ----

typedef double V2 __attribute__((vector_size(16)));

// Two doubles from p on, aligned or not.
inline V2 Load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// std::max(a, b) lane by lane, the same value in every case: a unless a < b.
inline V2 Max(V2 a, V2 b) { return a < b ? b : a; }

// A receiver chunk's flags of a frame.
enum : unsigned char { kChunkHasPre = 1, kChunkMetered = 2 };

// A metered frame's step of the match: the post-FX meter's count moves on and, in automatic
// match, the rule of MatchFollow takes the frame's ratio (it holds until the window is full).
// Equal to MatchFrame of a metered frame as far as the gain difference goes, with the count
// standing for the post-FX meter's WindowFull.
inline void MeteredFrameGain(const ChunkMix& m, bool automatic, int* count, int* k,
                             double* gainDiff) {
  if (*count < m.window) ++*count;
  if (automatic) m.follow->Step(m.preLevel[*k], m.postLevel[*k], *count >= m.window, gainDiff);
  ++*k;
}

// NextFadeGain, MatchFrame and MixFrame of each frame of the chunk, bit for bit. kRamp: a mute
// or a fade may run; without, every frame's fade is 1.0 and nothing is muted. kDivided: as
// MixSample.
template <int kKind, bool kRamp, bool kDivided = false>
void MixChunk(ChunkMix& m);

// MatchFrame of each frame of the run and MixFrame's floored gain difference, which it keeps
// as the frame's divisor: the steps of MixChunk<kMixPost, false> up to the division.
inline void PostDivisors(ChunkMix& m, int begin, int end, double* divisor) {
  const bool automatic = m.match == kMatchAuto;
  int count = m.count, k = m.metered;
  double gainDiff = m.gainDiff;
  for (int j = begin; j < end; ++j) {
    if (m.flags[j] & kChunkMetered) {
      MeteredFrameGain(m, automatic, &count, &k, &gainDiff);
    }
    divisor[j - begin] = FlooredGain(gainDiff);
  }
  m.count = count;
  m.metered = k;
  m.gainDiff = gainDiff;
}

// Whether every frame of the run is metered, in the automatic match with the post-FX meter's
// window full, and the run ends within the rule's current step: then every frame's gain
// difference is the step's, and AutomaticRun may stand for the run's steps.
inline bool WithinAutomaticStep(const ChunkMix& m, int begin, int end) {
  const MatchFollow& f = *m.follow;
  const int n = end - begin;
  if (m.match != kMatchAuto || m.count < m.window || f.mFrames + n >= f.mStepFrames) return false;
  if (m.allMetered) return true;
  // Eight flags a step.
  const unsigned char* flags = m.flags + begin;
  constexpr uint64_t kEvery = 0x0101010101010101ull * kChunkMetered;
  uint64_t all = kEvery;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t word;
    std::memcpy(&word, flags + j, sizeof word);
    all &= word;
  }
  unsigned char tail = kChunkMetered;
  for (; j < n; ++j) tail &= flags[j];
  return (all & kEvery) == kEvery && tail;
}

// MixFrame's division of frames j and j + 1 of both channels of the post-FX side by g, bit for
// bit: all four samples read before any output is written, and a quotient that is not finite
// puts out 0.0.
inline void PostOverPair(ChunkMix& m, int j, V2 g) {
  const V2 zero{0.0, 0.0};
  const V2 l = V2{m.post[0][j], m.post[0][j + 1]} / g;
  const V2 r = V2{m.post[1][j], m.post[1][j + 1]} / g;
  const V2 lo = (l - l) == 0.0 ? l : zero;
  const V2 ro = (r - r) == 0.0 ? r : zero;
  m.out[0][j] = lo[0];
  m.out[0][j + 1] = lo[1];
  m.out[1][j] = ro[0];
  m.out[1][j + 1] = ro[1];
}

// The same for frame j alone.
inline void PostOverFrame(ChunkMix& m, int j, double g) {
  const V2 v = V2{m.post[0][j], m.post[1][j]} / g;
  m.out[0][j] = std::isfinite(v[0]) ? v[0] : 0.0;
  m.out[1][j] = std::isfinite(v[1]) ? v[1] : 0.0;
}

// MatchFrame and MixFrame of each frame of a run within one step of the rule, in kMixPost
// without a ramp, bit for bit: every frame divided by the step's gain, and the levels taken
// into the step's extremes (their order changes nothing), two frames a step.
inline void AutomaticRun(ChunkMix& m, int begin, int end) {
  MatchFollow& f = *m.follow;
  const double* pre = m.preLevel + m.metered - begin;
  const double* post = m.postLevel + m.metered - begin;
  const double g = FlooredGain(f.mGain);
  int j = begin;
  if (f.mFrames == 0) {
    f.mPMin = f.mPMax = post[j];
    f.mQMin = f.mQMax = pre[j];
  }
  f.mForgotten = false;
  f.mPLast = post[end - 1];
  f.mQLast = pre[end - 1];
  V2 pMin{f.mPMin, f.mPMin}, pMax{f.mPMax, f.mPMax}, qMin{f.mQMin, f.mQMin},
      qMax{f.mQMax, f.mQMax};
  for (; j + 2 <= end; j += 2) {
    const __m128d p = Load2(post + j), q = Load2(pre + j);
    pMin = _mm_min_pd(p, pMin);
    pMax = _mm_max_pd(p, pMax);
    qMin = _mm_min_pd(q, qMin);
    qMax = _mm_max_pd(q, qMax);
    PostOverPair(m, j, V2{g, g});
  }
  double pLo = MatchFollow::Min(pMin[0], pMin[1]), pHi = MatchFollow::Max(pMax[0], pMax[1]);
  double qLo = MatchFollow::Min(qMin[0], qMin[1]), qHi = MatchFollow::Max(qMax[0], qMax[1]);
  if (j < end) {
    pLo = MatchFollow::Min(pLo, post[j]);
    pHi = MatchFollow::Max(pHi, post[j]);
    qLo = MatchFollow::Min(qLo, pre[j]);
    qHi = MatchFollow::Max(qHi, pre[j]);
    PostOverFrame(m, j, g);
  }
  f.mPMin = pLo;
  f.mPMax = pHi;
  f.mQMin = qLo;
  f.mQMax = qHi;
  f.mFrames += end - begin;
  m.gainDiff = f.mGain;
  m.metered += end - begin;
}

// MatchFrame and MixFrame of each frame in kMixPost without a ramp, bit for bit, in place of
// the general loop: the divisors of a run of frames first, then two frames of both channels a
// step, the four samples read before any output is written. A quotient that is not finite
// puts out 0.0, as frame by frame.
template <>
void MixChunk<kMixPost, false, false>(ChunkMix& m) {
  constexpr int kRun = 64;
  double divisor[kRun];
  const MatchFollow& f = *m.follow;
  for (int begin = 0, end = 0; begin < m.n; begin = end) {
    end = m.n - begin < kRun ? m.n : begin + kRun;
    // A run ends before the frame that ends the rule's step, so its frames share one gain;
    // that frame is a run of one.
    const int beforeStepEnd = begin + std::max(1, f.mStepFrames - f.mFrames - 1);
    if (m.match == kMatchAuto && beforeStepEnd < end) end = beforeStepEnd;
    if (WithinAutomaticStep(m, begin, end)) {
      AutomaticRun(m, begin, end);
      continue;
    }
    PostDivisors(m, begin, end, divisor);
    int j = begin;
    for (; j + 2 <= end; j += 2) PostOverPair(m, j, V2{divisor[j - begin], divisor[j - begin + 1]});
    if (j < end) PostOverFrame(m, j, divisor[j - begin]);
  }
  if (m.fadeCounter == 1) m.fadeCounter = 0;
}

template <int kKind, bool kRamp, bool kDivided>
void MixChunk(ChunkMix& m) {
  const bool gainStage = m.match == kMatchGainStage;
  const bool automatic = m.match == kMatchAuto;
  int count = m.count, k = m.metered, mute = m.mute, fadeCounter = m.fadeCounter;
  double gainDiff = m.gainDiff;
  for (int j = 0; j < m.n; ++j) {
    double fade = 1.0;
    bool muted = false;
    if (kRamp) {
      if (fadeCounter < 2) {
        fadeCounter = 0;
      } else {
        --fadeCounter;
        fade = 1.0 - static_cast<double>(fadeCounter) / m.fadeLength;
      }
      muted = mute > 0;
      if (muted) --mute;
    }
    if (gainStage) gainDiff = 1.0;
    const unsigned char flags = m.flags[j];
    if (flags & kChunkMetered) {
      MeteredFrameGain(m, automatic, &count, &k, &gainDiff);
    }
    const bool hasPre = (flags & kChunkHasPre) != 0;
    const double gainDivisor = FlooredGain(gainDiff);
    // Both post samples read before either output is written: in mono in place, channel 1's
    // post sample is the output channel 0 writes.
    const double post[2] = {m.post[0][j], m.post[1][j]};
    const double a = m.appliedInverse;
    constexpr bool kInverse = kKind == kMixPostInverse || kKind == kMixDeltaInverse;
    const double excess =
        kInverse && automatic ? InverseExcess(gainDiff, m.follow->mTrusted, a) : 1.0;
    for (int ch = 0; ch < 2; ++ch) {
      const double o = MixSample<kKind, kDivided>(m.pre[ch][j], post[ch], hasPre, gainDivisor,
                                                  a, excess, m);
      // A processed frame never puts out a sample that is not finite, whatever reached it.
      const double v = kRamp ? (muted ? 0.0 : o * fade) : o;
      m.out[ch][j] = std::isfinite(v) ? v : 0.0;
    }
  }
  if (!kRamp && fadeCounter == 1) fadeCounter = 0;
  m.count = count;
  m.metered = k;
  m.mute = mute;
  m.fadeCounter = fadeCounter;
  m.gainDiff = gainDiff;
}

// The MixChunk of the kind: with divided, the one that takes the chunk's division as it is
// and may ramp; else the plain one, with the ramp only where a mute or a fade runs. Each gives what
// MixFrame's loop gives, so the pick changes only the speed.
inline void RunMixChunk(int kind, bool divided, bool ramp, ChunkMix& mix) {
  WithMixKind(kind, [&](auto k) {
    constexpr int kKind = decltype(k)::value;
    if (divided) MixChunk<kKind, true, true>(mix);
    else if (ramp) MixChunk<kKind, true>(mix);
    else MixChunk<kKind, false>(mix);
  });
}

// Whether frames 0..n-1 of the four buffers are all finite: with the link buffers and the
// input as a, b and c, d and no latency delay, whether every frame has both pre-FX samples
// and a finite post-FX pair, as ReadPreSample and ProcessReceiver's checks find frame by
// frame. x - x is 0 for a finite x and NaN else, and a NaN stays in a sum.
bool AllFinite(const double* a, const double* b, const double* c, const double* d, int n) {
  // Two frames a step; the order of the sums changes nothing, as the answer is whether one is NaN.
  V2 s0{0.0, 0.0}, s1{0.0, 0.0};
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const V2 va{a[i], a[i + 1]}, vb{b[i], b[i + 1]}, vc{c[i], c[i + 1]}, vd{d[i], d[i + 1]};
    s0 += (va - va) + (vb - vb);
    s1 += (vc - vc) + (vd - vd);
  }
  double t0 = s0[0] + s0[1], t1 = s1[0] + s1[1];
  for (; i < n; ++i) {
    t0 += (a[i] - a[i]) + (b[i] - b[i]);
    t1 += (c[i] - c[i]) + (d[i] - d[i]);
  }
  return t0 == 0.0 && t1 == 0.0;
}

// The maximum of held and the levels 0..n-1: MeterFrame's mPreMaxLoudness over those frames,
// bit for bit. Even and odd frames in two lanes: levels are never -0.0, so their order changes
// nothing.
inline double HeldMax(double held, const double* level, int n) {
  V2 lanes{held, held};
  int m = 0;
  for (; m + 2 <= n; m += 2) lanes = Max(lanes, V2{level[m], level[m + 1]});
  double max = std::max(lanes[0], lanes[1]);
  for (; m < n; ++m) max = std::max(max, level[m]);
  return max;
}

// The sender's output in the normal state, equal bit for bit to each frame's samples times
// drive one frame at a time (as the tail does them): two frames a step, both frames of both
// channels read before any is written, as the outputs may be the inputs (and channel 1
// channel 0, in mono).
inline void DriveFrames(const double* l, const double* r, double* ol, double* orr, int frames,
                        double drive) {
  // A driven sample that is not finite (the input's, or one the drive took past the largest
  // double) is dropped: 0.0 goes into the chain, whose filters it would otherwise stay in.
  // x - x is 0.0 exactly for a finite x; the mask keeps those lanes.
  typedef long long V2Mask __attribute__((vector_size(16)));
  const auto finite = [](V2 v) { return (V2)((V2Mask)v & ((v - v) == V2{0.0, 0.0})); };
  const V2 d{drive, drive};
  int i = 0;
  for (; i + 2 <= frames; i += 2) {
    const V2 a = finite(V2{l[i], l[i + 1]} * d), b = finite(V2{r[i], r[i + 1]} * d);
    ol[i] = a[0];
    ol[i + 1] = a[1];
    orr[i] = b[0];
    orr[i + 1] = b[1];
  }
  for (; i < frames; ++i) {
    const double a = l[i] * drive, b = r[i] * drive;
    ol[i] = std::isfinite(a) ? a : 0.0;
    orr[i] = std::isfinite(b) ? b : 0.0;
  }
}
}  // namespace
