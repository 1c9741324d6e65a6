#pragma once
// A plain delay of a fixed number of samples that reports no latency to anyone: an effects
// chain whose delay the level matcher has to measure for itself.
#include <vector>

#include "host/insert.h"

class DelayInsert : public Insert {
 public:
  explicit DelayInsert(int delayFrames);
  void Render(float* const* buffers, int frames) override;
  // Allocates the lines once; later format changes keep what they hold, so the delay stays
  // exact across block size changes.
  void SetUp(int blockFrames, int channels, double rateHz) override;
  // Bypassed, the lines hold still: a bypassed plug-in is not called either.
  void SetBypass(bool on) override { mBypass = on; }

 private:
  int mDelay;
  int mPos = 0;  // the next sample of every line to read and overwrite
  bool mBypass = false;
  std::vector<std::vector<float>> mLines;
};
