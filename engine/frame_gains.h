#pragma once
// The gains that went with one frame of the pre-FX signal: what the sender applied to it, and
// the gain difference the receiver had handed on with them. They travel beside the pre-FX
// samples through the latency delay, so the receiver takes back from each frame, and matches
// it by, the settings that were in force when the sender processed it.
struct FrameGains {
  double inverse = 1.0;   // the sender's InverseMatch division
  double drive = 1.0;     // the sender's drive into the chain, floored as a divisor
  double preGain = 1.0;   // the sender's pre-FX division
  // The manual match's gain difference when the receiver handed those on; 0.0 when it was in
  // another match mode, and then the one it has now counts.
  double gainDiff = 0.0;

  bool operator==(const FrameGains& o) const {
    return inverse == o.inverse && drive == o.drive && preGain == o.preGain &&
           gainDiff == o.gainDiff;
  }
  bool operator!=(const FrameGains& o) const { return !(*this == o); }
};
