/*
 * Synthesises talk or drums into one mono track from a seeded generator, adding syllables or hits
 * at a moving frame position, and returns that track as both channels. The order of the random
 * draws shapes the result: a draw added or moved changes all the material after it. Follow is
 * separate from the synthesis and compares the levels of two recordings window by window.
 */
#include "support/programme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/session_runner.h"

namespace {
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A small reproducible generator: xorshift32, uniform in [-1, 1).
struct Noise {
  // Must not be zero, or every later draw is zero as well.
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state * (2.0 / 4294967296.0) - 1.0;
  }
  // Maps a draw from [-1, 1) onto [a, b): a draw of 0 between 0 and 6 gives 3.
  double Between(double a, double b) { return a + (b - a) * (Next() + 1.0) * 0.5; }
};

// Adds a syllable at frame start: band-passed noise (two one-poles) with a raised-cosine
// attack, a plateau and an exponential release.
void AddSyllable(std::vector<float>& out, size_t start, double seconds, double gain, Noise& rng) {
  const size_t n = static_cast<size_t>(seconds * kRate);
  const size_t attack = static_cast<size_t>(0.015 * kRate);
  double low = 0.0, lower = 0.0;
  // Decay factors of the one-poles at 300 Hz (about 0.961) and 2500 Hz (about 0.721). Subtracting
  // the slower filter from the faster leaves the band between them.
  const double a = std::exp(-2.0 * kPi * 300.0 / kRate), b = std::exp(-2.0 * kPi * 2500.0 / kRate);
  for (size_t i = 0; i < n && start + i < out.size(); ++i) {
    const double x = rng.Next();
    lower = lower * a + x * (1.0 - a);
    low = low * b + x * (1.0 - b);
    // A vowel's plateau over the first 60 %, then the release.
    const size_t hold = n * 6 / 10;
    // The attack takes 720 samples. The shortest syllable asked for, 0.08 s, holds until about
    // sample 2304, so its attack is over before the release starts. The release falls to about
    // exp(-6), or 0.0025, which keeps the cut at the end small.
    const double env = i < attack ? 0.5 - 0.5 * std::cos(kPi * i / attack)
                       : i < hold ? 1.0
                                  : std::exp(-6.0 * (i - hold) / static_cast<double>(n - hold));
    out[start + i] += static_cast<float>(gain * 4.0 * (low - lower) * env);
  }
}

// Adds a hit: a falling sine (kick), noise (snare) or high-passed noise (hat), decaying.
void AddHit(std::vector<float>& out, size_t start, int kind, Noise& rng) {
  const double seconds = kind == 0 ? 0.3 : kind == 1 ? 0.2 : 0.05;
  const double gain = kind == 0 ? 0.8 : kind == 1 ? 0.4 : 0.2;
  const size_t n = static_cast<size_t>(seconds * kRate);
  double phase = 0.0, prev = 0.0;
  for (size_t i = 0; i < n && start + i < out.size(); ++i) {
    const double t = i / kRate;
    // The ramp over 96 samples, 2 ms, avoids a click at the onset; the decay reaches exp(-5),
    // about 0.007, at the end.
    const double env = std::exp(-5.0 * t / seconds) * std::min(1.0, i / 96.0);
    double x;
    if (kind == 0) {
      // The pitch falls from 150 Hz towards 45 Hz, so the phase is summed step by step; a sine of
      // frequency times time would sweep wrongly.
      phase += 2.0 * kPi * (45.0 + 105.0 * std::exp(-t / 0.05)) / kRate;
      x = std::sin(phase);
    } else {
      const double r = rng.Next();
      // The difference of neighbouring noise samples weakens the low frequencies.
      x = kind == 1 ? r : r - prev;
      prev = r;
    }
    // Added, not assigned: a kick lasts 0.3 s but the next hit comes after 0.25 s, so tails
    // overlap.
    out[start + i] += static_cast<float>(gain * x * env);
  }
}
}  // namespace

std::vector<std::vector<float>> MakeProgramme(Programme kind, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> mono(frames, 0.0f);
  Noise rng(kind == Programme::kTalk ? 7u : 11u);
  if (kind == Programme::kTalk) {
    // Phrases of words of syllables; the speakers take turns, the second 6 dB quieter.
    size_t at = static_cast<size_t>(0.2 * kRate);
    for (int phrase = 0; at < frames; ++phrase) {
      const double gain = phrase % 2 ? 0.5 : 1.0;
      // The cast truncates, giving 4 to 9 words, and below 1 to 3 syllables.
      const int words = 4 + static_cast<int>(rng.Between(0, 6));
      for (int w = 0; w < words && at < frames; ++w) {
        const int syllables = 1 + static_cast<int>(rng.Between(0, 3));
        for (int s = 0; s < syllables && at < frames; ++s) {
          // Drawn in a statement of its own: two draws among one call's arguments would run in an
          // unspecified order, and the samples could differ between compilers.
          const double length = rng.Between(0.08, 0.25);
          AddSyllable(mono, at, length, gain * rng.Between(0.6, 1.0), rng);
          at += static_cast<size_t>((length + rng.Between(0.0, 0.04)) * kRate);
        }
        at += static_cast<size_t>(rng.Between(0.05, 0.15) * kRate);
      }
      at += static_cast<size_t>(rng.Between(0.4, 1.8) * kRate);
    }
  } else {
    // A bar: kick, hat, snare, hat, kick, kick, snare, hat, a quarter second apart.
    static const int kBar[8] = {0, 2, 1, 2, 0, 0, 1, 2};
    const size_t step = static_cast<size_t>(0.25 * kRate);
    for (size_t bar = 0, at = 0; at < frames; ++bar) {
      // Bars 8, 17, 26 and so on are breaks: eight bars of 2 s, then 4 s of silence.
      if (bar % 9 == 8) {
        at += static_cast<size_t>(4.0 * kRate);  // the break
        continue;
      }
      for (int k = 0; k < 8 && at < frames; ++k, at += step) AddHit(mono, at, kBar[k], rng);
    }
  }
  return {mono, mono};
}

bool WriteProgramme(Programme kind, double seconds, const std::string& path) {
  return WriteWav(path, MakeProgramme(kind, seconds), static_cast<int>(kRate),
                  0x010000 | 0x0006);  // SF_FORMAT_WAV | SF_FORMAT_FLOAT
}

Following Follow(const std::vector<std::vector<float>>& in,
                 const std::vector<std::vector<float>>& out, long delay, double from, double to,
                 double rate) {
  // Mean square over n frames and all channels, from frame a.
  const auto energy = [](const std::vector<std::vector<float>>& s, long a, long n) {
    double sum = 0.0;
    for (const auto& ch : s)
      for (long i = a; i < a + n; ++i) sum += double(ch[size_t(i)]) * ch[size_t(i)];
    return sum / (double(n) * double(s.size()));
  };
  const long inFrames = static_cast<long>(in[0].size()),
             outFrames = static_cast<long>(out[0].size());
  // Walks adjoining windows of w frames, leaving out a partial one at the end: 1 s at 48 kHz with
  // w = 4800 gives ten. It stops early once either recording runs out, the output being read delay
  // frames later.
  const auto windows = [&](long w, auto&& each) {
    for (long a = static_cast<long>(from * rate); a + w <= static_cast<long>(to * rate); a += w) {
      if (a + w > inFrames || a + delay + w > outFrames) break;
      const double ei = energy(in, a, w), eo = energy(out, a + delay, w);
      // Skipping quiet input also keeps ei well above zero for the division below. The 1e-30 keeps
      // the logarithm of silence finite.
      if (10.0 * std::log10(ei + 1e-30) < -50.0) continue;
      each(a, 10.0 * std::log10((eo + 1e-30) / ei));
    }
  };
  Following f;
  f.offUntil = from;
  std::vector<double> db;
  int within = 0;
  windows(static_cast<long>(rate / 10), [&](long a, double d) {
    db.push_back(d);
    if (std::fabs(d) <= 1.0) ++within;
    else f.offUntil = (a + rate / 10) / rate;
  });
  if (!db.empty()) {
    std::sort(db.begin(), db.end());
    // With an even count this is the upper of the two middle values.
    f.medianDb = db[db.size() / 2];
    f.shareWithin1Db = double(within) / double(db.size());
  }
  // Stays at -1e9 when no window is loud enough to count.
  f.worstExcessDb = -1e9;
  windows(static_cast<long>(rate / 100),
          [&](long, double d) { f.worstExcessDb = std::max(f.worstExcessDb, d); });
  return f;
}
