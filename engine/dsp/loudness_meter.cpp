#include "engine/dsp/loudness_meter.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

double LoudnessMeter::IntegrationTime(double windowSeconds, int mode) {
  switch (mode) {
    case kEbuR128ML: return 0.4;
    case kEbuR128SL: return 3.0;
    case kVU: return 0.3;
    case kMaxPeak: return 0.01;
    default: return windowSeconds;
  }
}

void LoudnessMeter::Init(double windowSeconds, double sampleRate, int mode) {
  const double t = IntegrationTime(windowSeconds, mode);
  mMode = mode;
  // int(T x fs), truncated toward zero.
  mWindowLength = static_cast<int>(t * sampleRate);
  mCoeff = std::pow(10.0, -1.0 / (t * 1.3 * sampleRate));
  mKFilter[kShelf0].Design(kKShelfDesign, sampleRate);
  mKFilter[kHighPass0].Design(kKHighPassDesign, sampleRate);
  mKFilter[kShelf1].Design(kKShelfDesign, sampleRate);
  mKFilter[kHighPass1].Design(kKHighPassDesign, sampleRate);
  mVuDisplayGain = 7.943282347242814;
  // 23.271056693257727 is 2 pi / 0.27.
  mVuCoeff = (1.0 - std::exp(-23.271056693257727 / sampleRate)) * 0.5;
  mVuScale = 2.356194490192345;
  mVuCalibration = 1.0;
  Clear();
}

void LoudnessMeter::Clear() {
  mLevel = 0.0;
  mCount = 0;
  for (BiquadSection& s : mKFilter) s.ClearHistory();
  mVuState1 = 0.0;
  mVuState2 = 0.0;
}

void LoudnessMeter::Scale(double k) {
  if (!(std::isfinite(k) && k > 0.0)) return;
  // Every mode's level is linear in its input's amplitude: the K-weighting sections and the
  // VU integrators scale with it, the smoothed mean square with its square.
  for (BiquadSection& s : mKFilter) {
    s.mX0 *= k;
    s.mX1 *= k;
    s.mX2 *= k;
    s.mY0 *= k;
    s.mY1 *= k;
    s.mY2 *= k;
  }
  const bool squared = mMode != kVU && mMode != kMaxPeak;
  mLevel *= squared ? k * k : k;
  mVuState1 *= k;
  mVuState2 *= k;
  if (!std::isfinite(mLevel) || !std::isfinite(mVuState2)) {
    // Beyond the double range: start afresh rather than keep it.
    const int count = mCount;
    Clear();
    mCount = count;
  }
}

double LoudnessMeter::ProcessBlock(const double* ch0, const double* ch1, double* levels,
                                   int n) {
  double last = 0.0;
  for (int i = 0; i < n; ++i) {
    // Read both inputs of frame i before writing its result: levels may alias ch0 or ch1.
    const double l = ch0[i];
    const double r = ch1[i];
    last = ProcessSample(l, r);
    if (levels) levels[i] = last;
  }
  return last;
}

namespace {

// Two lanes: lane 0 is meter a's, lane 1 meter b's. Lane-wise IEEE arithmetic gives each
// lane exactly what the scalar code gives.
typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));

inline V2 Splat(double x) { return V2{x, x}; }

inline V2 Sqrt(V2 x) {
  // sqrt is correctly rounded, so the lanes may be taken in one instruction or two.
#if defined(__SSE2__)
  return _mm_sqrt_pd(x);
#else
  return V2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// ProcessSample's floor of the unweighted modes' power, and their level, lane by lane. Both
// stay off the level's recursion.
// One instruction each where SSE2 has it (a select would take four).
inline V2 FloorPower(V2 p) {
  const V2 floor = Splat(LoudnessMeter::kMeanSquareFloor);
#if defined(__SSE2__)
  return _mm_max_pd(floor, p);  // a NaN power stays NaN, so the pass sees it
#else
  return p < floor ? floor : p;
#endif
}
inline V2 UnweightedLevel(V2 level) {
  const V2 silent = Splat(LoudnessMeter::kSilentMeanSquare);
#if defined(__SSE2__)
  return _mm_and_pd(_mm_cmpge_pd(level, silent), Sqrt(level));
#else
  const V2 zero{0.0, 0.0};
  return level < silent ? zero : Sqrt(level);
#endif
}

// True when both lanes of m are set.
inline bool Both(M2 m) { return (m[0] & m[1]) != 0; }

// One section of both meters for one channel: the section's coefficients and history in
// the two lanes.
struct SectionLanes {
  V2 b0, b1, b2, a1, a2, x1, x2, y1, y2, x0, y0;

  void Load(const BiquadSection& a, const BiquadSection& b) {
    b0 = V2{a.mB0, b.mB0};
    b1 = V2{a.mB1, b.mB1};
    b2 = V2{a.mB2, b.mB2};
    a1 = V2{a.mA1, b.mA1};
    a2 = V2{a.mA2, b.mA2};
    LoadHistory(a, b);
  }
  void LoadHistory(const BiquadSection& a, const BiquadSection& b) {
    x1 = V2{a.mX1, b.mX1};
    x2 = V2{a.mX2, b.mX2};
    y1 = V2{a.mY1, b.mY1};
    y2 = V2{a.mY2, b.mY2};
    x0 = V2{a.mX0, b.mX0};
    y0 = V2{a.mY0, b.mY0};
  }
  void StoreHistory(BiquadSection& a, BiquadSection& b) const {
    a.mX1 = x1[0]; b.mX1 = x1[1];
    a.mX2 = x2[0]; b.mX2 = x2[1];
    a.mY1 = y1[0]; b.mY1 = y1[1];
    a.mY2 = y2[0]; b.mY2 = y2[1];
    a.mX0 = x0[0]; b.mX0 = x0[1];
    a.mY0 = y0[0]; b.mY0 = y0[1];
  }
  // BiquadSection::Process for a finite input, without committing: the caller commits
  // once it knows the whole frame stayed finite.
  V2 Output(V2 x) const {
    const V2 acc = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    return acc + 1e-25;
  }
  void Commit(V2 x, V2 y) {
    x0 = x;
    y0 = y;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
};

// The four K-weighting sections of both meters (shelf and high-pass of each channel), in lanes.
struct KWeightingLanes {
  SectionLanes shelf0, high0, shelf1, high1;

  void Load(const LoudnessMeter& a, const LoudnessMeter& b) {
    shelf0.Load(a.mKFilter[LoudnessMeter::kShelf0], b.mKFilter[LoudnessMeter::kShelf0]);
    high0.Load(a.mKFilter[LoudnessMeter::kHighPass0], b.mKFilter[LoudnessMeter::kHighPass0]);
    shelf1.Load(a.mKFilter[LoudnessMeter::kShelf1], b.mKFilter[LoudnessMeter::kShelf1]);
    high1.Load(a.mKFilter[LoudnessMeter::kHighPass1], b.mKFilter[LoudnessMeter::kHighPass1]);
  }
  void LoadHistory(const LoudnessMeter& a, const LoudnessMeter& b) {
    shelf0.LoadHistory(a.mKFilter[LoudnessMeter::kShelf0], b.mKFilter[LoudnessMeter::kShelf0]);
    high0.LoadHistory(a.mKFilter[LoudnessMeter::kHighPass0],
                      b.mKFilter[LoudnessMeter::kHighPass0]);
    shelf1.LoadHistory(a.mKFilter[LoudnessMeter::kShelf1], b.mKFilter[LoudnessMeter::kShelf1]);
    high1.LoadHistory(a.mKFilter[LoudnessMeter::kHighPass1],
                      b.mKFilter[LoudnessMeter::kHighPass1]);
  }
  void StoreHistory(LoudnessMeter& a, LoudnessMeter& b) const {
    shelf0.StoreHistory(a.mKFilter[LoudnessMeter::kShelf0], b.mKFilter[LoudnessMeter::kShelf0]);
    high0.StoreHistory(a.mKFilter[LoudnessMeter::kHighPass0],
                       b.mKFilter[LoudnessMeter::kHighPass0]);
    shelf1.StoreHistory(a.mKFilter[LoudnessMeter::kShelf1], b.mKFilter[LoudnessMeter::kShelf1]);
    high1.StoreHistory(a.mKFilter[LoudnessMeter::kHighPass1],
                       b.mKFilter[LoudnessMeter::kHighPass1]);
  }
};

// The frame count ProcessSample keeps: one more per frame up to the window length.
void AdvanceCount(LoudnessMeter& m, int n) {
  if (m.mCount >= m.mWindowLength) return;
  const long long next = static_cast<long long>(m.mCount) + n;
  m.mCount = next < m.mWindowLength ? static_cast<int>(next) : m.mWindowLength;
}

template <bool kWeighted, bool kAveraged>
void MeterPairLanes(LoudnessMeter& a, LoudnessMeter& b, const double* a0, const double* a1,
                    const double* b0, const double* b1, double* levelA, double* levelB,
                    int n) {
  KWeightingLanes k;
  SectionLanes &shelf0 = k.shelf0, &high0 = k.high0, &shelf1 = k.shelf1, &high1 = k.high1;
  if (kWeighted) {
    k.Load(a, b);
  }
  const V2 coeff{a.mCoeff, b.mCoeff};
  V2 level{a.mLevel, b.mLevel};
  for (int i = 0; i < n; ++i) {
    V2 l{a0[i], b0[i]};
    V2 r{a1[i], b1[i]};
    // x - x is 0 exactly for a finite x and NaN else: check sums them over the frame.
    V2 check = (l - l) + (r - r);
    const V2 lx = l + 1e-25, rx = r + 1e-25;
    V2 ls = lx, rs = rx, lhx = lx, rhx = rx;
    if (kWeighted) {
      ls = shelf0.Output(lx);
      rs = shelf1.Output(rx);
      lhx = ls + 1e-25;
      rhx = rs + 1e-25;
      l = high0.Output(lhx);
      r = high1.Output(rhx);
      check = check + (ls - ls) + (rs - rs) + (l - l) + (r - r);
    }
    V2 p = r * r + l * l;
    if (kAveraged) p = p * 0.5;
    check = check + (p - p);
    if (!Both(check == 0.0)) {
      // A sample, an output or a power that is not finite: this frame as ProcessSample does
      // it, from the state before it, keeping the count to be advanced at the end.
      a.mLevel = level[0];
      b.mLevel = level[1];
      if (kWeighted) {
        k.StoreHistory(a, b);
      }
      const int countA = a.mCount, countB = b.mCount;
      const double ra = a.ProcessSample(a0[i], a1[i]);
      const double rb = b.ProcessSample(b0[i], b1[i]);
      a.mCount = countA;
      b.mCount = countB;
      levelA[i] = ra;
      levelB[i] = rb;
      level = V2{a.mLevel, b.mLevel};
      if (kWeighted) {
        k.LoadHistory(a, b);
      }
      continue;
    }
    if (kWeighted) {
      shelf0.Commit(lx, ls);
      shelf1.Commit(rx, rs);
      high0.Commit(lhx, l);
      high1.Commit(rhx, r);
    }
    if (!kWeighted) p = FloorPower(p);
    level = (level - p) * coeff + p;
    const V2 result = kWeighted ? Sqrt(level) : UnweightedLevel(level);
    levelA[i] = result[0];
    levelB[i] = result[1];
  }
  a.mLevel = level[0];
  b.mLevel = level[1];
  if (kWeighted) {
    k.StoreHistory(a, b);
  }
  AdvanceCount(a, n);
  AdvanceCount(b, n);
}

// Whether both lanes of the high-pass section's input history are, bit for bit, the shelf's
// output history plus 1e-25.
inline bool DerivedInputs(const SectionLanes& shelf, const SectionLanes& high) {
  const V2 x1 = shelf.y1 + 1e-25, x2 = shelf.y2 + 1e-25;
  return std::memcmp(&x1, &high.x1, sizeof x1) == 0 && std::memcmp(&x2, &high.x2, sizeof x2) == 0;
}

// Frames per pass of the fast kernel: its feed-forward sums stay in this, on the stack.
constexpr int kPassFrames = 128;

// The shelf's feed-forward sum b0 x + b1 x1 + b2 x2 of a whole pass, ahead of the
// recursions: it depends on the inputs alone, and the recursion then subtracts from it in
// the order the section sums in, so every output stays the same.
inline void ShelfFeedForward(const SectionLanes& s, const double* a, const double* b, int n,
                             V2* ff, V2* x1, V2* x2) {
  V2 p1 = *x1, p2 = *x2;
  int i = 0;
  // Two frames a step, so the history moves once per step.
  for (; i + 2 <= n; i += 2) {
    const V2 x = V2{a[i], b[i]} + 1e-25;
    const V2 y = V2{a[i + 1], b[i + 1]} + 1e-25;
    ff[i] = s.b0 * x + s.b1 * p1 + s.b2 * p2;
    ff[i + 1] = s.b0 * y + s.b1 * x + s.b2 * p1;
    p2 = x;
    p1 = y;
  }
  for (; i < n; ++i) {
    const V2 x = V2{a[i], b[i]} + 1e-25;
    ff[i] = s.b0 * x + s.b1 * p1 + s.b2 * p2;
    p2 = p1;
    p1 = x;
  }
  *x1 = p1;
  *x2 = p2;
}

// The four recursions of both meters (the two sections of each channel) and the two
// levels, in one loop, with no check per frame: a sample, output or power that is not
// finite makes the level recursion not finite for good, so one look at the levels after
// the pass tells whether every frame of it was finite. Returns false, leaving the meters
// untouched, when one was not (levelA and levelB then hold nothing of use).
template <bool kWeighted, bool kAveraged>
bool MeterPairPass(LoudnessMeter& a, LoudnessMeter& b, const double* a0, const double* a1,
                   const double* b0, const double* b1, double* levelA, double* levelB,
                   int n) {
  KWeightingLanes k{};
  SectionLanes &shelf0 = k.shelf0, &high0 = k.high0, &shelf1 = k.shelf1, &high1 = k.high1;
  V2 ff0[kPassFrames], ff1[kPassFrames];
  if (kWeighted) {
    k.Load(a, b);
    ShelfFeedForward(shelf0, a0, b0, n, ff0, &shelf0.x1, &shelf0.x2);
    ShelfFeedForward(shelf1, a1, b1, n, ff1, &shelf1.x1, &shelf1.x2);
  }
  // Each high-pass input is its shelf's output plus 1e-25, so after two frames through both
  // sections the high-pass input history is the shelf output history plus 1e-25, and the
  // loop derives it rather than keep it (eight histories fit the registers, twelve do not).
  // Right after a clear or an overflow it is not yet so: frame by frame then.
  if (kWeighted && !(DerivedInputs(shelf0, high0) && DerivedInputs(shelf1, high1)))
    return false;
  const V2 coeff{a.mCoeff, b.mCoeff};
  V2 level{a.mLevel, b.mLevel};
  // Locals, so that the compiler keeps the histories in registers.
  V2 sy1L = shelf0.y1, sy2L = shelf0.y2, sy1R = shelf1.y1, sy2R = shelf1.y2;
  V2 hy1L = high0.y1, hy2L = high0.y2, hy1R = high1.y1, hy2R = high1.y2;
  V2 syL = shelf0.y0, syR = shelf1.y0, hyL = high0.y0, hyR = high1.y0;
  for (int i = 0; i < n; ++i) {
    V2 l, r;
    if (kWeighted) {
      syL = (ff0[i] - shelf0.a1 * sy1L - shelf0.a2 * sy2L) + 1e-25;
      syR = (ff1[i] - shelf1.a1 * sy1R - shelf1.a2 * sy2R) + 1e-25;
      const V2 hxL = syL + 1e-25, hxR = syR + 1e-25;
      const V2 hx1L = sy1L + 1e-25, hx1R = sy1R + 1e-25;
      const V2 hx2L = sy2L + 1e-25, hx2R = sy2R + 1e-25;
      sy2L = sy1L;
      sy1L = syL;
      sy2R = sy1R;
      sy1R = syR;
      hyL = (high0.b0 * hxL + high0.b1 * hx1L + high0.b2 * hx2L - high0.a1 * hy1L -
             high0.a2 * hy2L) + 1e-25;
      hyR = (high1.b0 * hxR + high1.b1 * hx1R + high1.b2 * hx2R - high1.a1 * hy1R -
             high1.a2 * hy2R) + 1e-25;
      hy2L = hy1L;
      hy1L = hyL;
      hy2R = hy1R;
      hy1R = hyR;
      l = hyL;
      r = hyR;
    } else {
      l = V2{a0[i], b0[i]};
      r = V2{a1[i], b1[i]};
    }
    V2 p = r * r + l * l;
    if (kAveraged) p = p * 0.5;
    if (!kWeighted) p = FloorPower(p);
    level = (level - p) * coeff + p;
    const V2 result = kWeighted ? Sqrt(level) : UnweightedLevel(level);
    levelA[i] = result[0];
    levelB[i] = result[1];
  }
  if (!Both((level - level) == 0.0)) return false;
  a.mLevel = level[0];
  b.mLevel = level[1];
  if (kWeighted) {
    shelf0.y1 = sy1L; shelf0.y2 = sy2L; shelf1.y1 = sy1R; shelf1.y2 = sy2R;
    shelf0.y0 = syL; shelf1.y0 = syR;
    shelf0.x0 = shelf0.x1; shelf1.x0 = shelf1.x1;
    high0.x1 = sy1L + 1e-25; high0.x2 = sy2L + 1e-25;
    high1.x1 = sy1R + 1e-25; high1.x2 = sy2R + 1e-25;
    high0.y1 = hy1L; high0.y2 = hy2L; high1.y1 = hy1R; high1.y2 = hy2R;
    high0.x0 = high0.x1; high1.x0 = high1.x1;
    high0.y0 = hyL; high1.y0 = hyR;
    k.StoreHistory(a, b);
  }
  AdvanceCount(a, n);
  AdvanceCount(b, n);
  return true;
}

// Passes of the fast kernel; a pass that met a value that is not finite is done again, from
// the same state, frame by frame with the checks.
template <bool kWeighted, bool kAveraged>
void MeterPair(LoudnessMeter& a, LoudnessMeter& b, const double* a0, const double* a1,
               const double* b0, const double* b1, double* levelA, double* levelB, int n) {
  for (int start = 0; start < n; start += kPassFrames) {
    const int m = n - start < kPassFrames ? n - start : kPassFrames;
    if (!MeterPairPass<kWeighted, kAveraged>(a, b, a0 + start, a1 + start, b0 + start,
                                             b1 + start, levelA + start, levelB + start, m))
      MeterPairLanes<kWeighted, kAveraged>(a, b, a0 + start, a1 + start, b0 + start,
                                           b1 + start, levelA + start, levelB + start, m);
  }
}

// Whether every K-weighting section of m leaves its sum undivided (mA0Norm is 1.0).
bool SectionsUnnormalised(const LoudnessMeter& m) {
  for (const BiquadSection& s : m.mKFilter)
    if (s.mA0Norm != 1.0) return false;
  return true;
}

}  // namespace

void LoudnessMeter::ProcessPair(LoudnessMeter& a, LoudnessMeter& b, const double* a0,
                                const double* a1, const double* b0, const double* b1,
                                double* levelA, double* levelB, int n) {
  if (n <= 0) return;
  if (a.mMode == b.mMode) {
    switch (a.mMode) {
      case kRmsSummed: MeterPair<false, false>(a, b, a0, a1, b0, b1, levelA, levelB, n); return;
      case kRmsAveraged: MeterPair<false, true>(a, b, a0, a1, b0, b1, levelA, levelB, n); return;
      case kEbuR128ML:
      case kEbuR128SL:
        if (SectionsUnnormalised(a) && SectionsUnnormalised(b)) {
          MeterPair<true, false>(a, b, a0, a1, b0, b1, levelA, levelB, n);
          return;
        }
        break;
      default: break;
    }
  }
  // Frame by frame, the two meters' recursions interleaved (they are independent, so the
  // order between them changes nothing).
  for (int i = 0; i < n; ++i) {
    levelA[i] = a.ProcessSample(a0[i], a1[i]);
    levelB[i] = b.ProcessSample(b0[i], b1[i]);
  }
}
