#pragma once
// A plain gain, the simplest effects chain to match levels around.
#include "host/insert.h"

class GainInsert : public Insert {
 public:
  // At or below -kMaxGainDb the gain mutes.
  explicit GainInsert(double gainDb);
  void Render(float* const* buffers, int frames) override;
  void SetUp(int blockFrames, int channels, double rateHz) override;
  void SetBypass(bool on) override { mBypass = on; }

 private:
  double mGain;
  int mChannels = 0;
  bool mBypass = false;
};
