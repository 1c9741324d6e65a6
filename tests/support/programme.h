#pragma once
// Programme material made in code, for listening-like checks of the automatic match: talk
// (syllables of filtered noise in words and phrases, two speakers 6 dB apart, pauses of
// silence) and drums (kick, snare and hi-hat at 120 BPM, a break of silence every eight
// bars), 48 kHz stereo, the same samples on every run.
#include <string>
#include <vector>

enum class Programme { kTalk, kDrums };

// seconds of the programme, per channel.
std::vector<std::vector<float>> MakeProgramme(Programme kind, double seconds);

// Writes it as a 32-bit float WAV; false when it cannot be written.
bool WriteProgramme(Programme kind, double seconds, const std::string& path);

// How an output follows its input through a pure-gain chain of `delay` frames, from `from` to
// `to` seconds: over 100 ms windows where the input is above -50 dBFS, the median of the
// output's level over the input's (dB) and the share within 1 dB; the largest excess of a
// 10 ms window's level over the input's (dB); and the end of the last 100 ms window off by
// more than 1 dB (seconds; `from` when none is).
struct Following {
  double medianDb = 0.0;
  double shareWithin1Db = 0.0;
  double worstExcessDb = 0.0;
  double offUntil = 0.0;
};
Following Follow(const std::vector<std::vector<float>>& in,
                 const std::vector<std::vector<float>>& out, long delay, double from, double to,
                 double rate = 48000.0);
