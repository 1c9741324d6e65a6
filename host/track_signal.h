#pragma once
// What a track plays into its buffers at the start of each block, before its inserts run.
// All hooks [main] (the session host's one thread); Fill allocates nothing.
#include <cstdint>
#include <string>

class TrackSignal {
 public:
  virtual ~TrackSignal() = default;
  // Writes the next frames of every channel, continuing where the last block ended.
  virtual void Fill(float* const* buffers, int channels, int frames) = 0;
  // False with a message when the signal cannot play at this session rate.
  virtual bool AcceptsRate(double rateHz, std::string* error) const = 0;
  // Called once AcceptsRate has agreed to the session's new rate.
  virtual void SetRate(double rateHz) = 0;
};

// A sine, the same on every channel, peak amplitude DbToGain(peakDbfs). Phase runs on
// across blocks and rate changes; the waveform is computed in double.
class SineSignal : public TrackSignal {
 public:
  SineSignal(double frequencyHz, double peakDbfs, double rateHz);
  void Fill(float* const* buffers, int channels, int frames) override;
  // Below half the rate only: above it the tone would alias to another frequency.
  bool AcceptsRate(double rateHz, std::string* error) const override;
  void SetRate(double rateHz) override;

 private:
  double mFrequency;
  double mAmplitude;
  double mPhase = 0.0;  // in cycles, kept in [0, 1) so precision holds over long renders
  double mStep = 0.0;
};

// White noise with a uniform distribution, the same on every channel, at an RMS level of
// rmsDbfs (peak sqrt(3) times the RMS). The generator is a PCG32 seeded from a fixed constant
// and the stream, so a run is reproducible and each stream (the track's index) independent.
class NoiseSignal : public TrackSignal {
 public:
  NoiseSignal(double rmsDbfs, uint64_t stream);
  void Fill(float* const* buffers, int channels, int frames) override;
  bool AcceptsRate(double rateHz, std::string* error) const override;
  void SetRate(double rateHz) override;

 private:
  uint32_t Next();

  double mPeak;
  uint64_t mState = 0;
  uint64_t mIncrement;
};
