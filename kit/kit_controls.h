#pragma once
// The kit's own controls: a bitmap that shows its value as a frame, an on/off (or n-way)
// switch, a plain colour panel and the base of dragged value controls.
//
// Threads: as IControl's: handlers and Paint [main], the pushed values [any].
#include "kit/ibitmap.h"
#include "kit/icontrol.h"

// The rectangle of one frame of strip with its top-left corner at (x, y).
IRECT FrameRectAt(const IBitmapStrip& strip, int x, int y);

// [any] The frame (1..frameCount) that shows a normalised value: frame 1 with fewer than two
// frames, else int((frameCount - 1) * value + 0.5) + 1 held within 1..frameCount. The nearest
// of frames spread evenly over 0..1, so n-way values k / (n - 1) each get their own.
int StripFrameForValue(double value, int frameCount);

// Shows StripFrameForValue of its value, drawn into mDrawRect with mBlendSpec.
class IBitmapControl : public IControl {
 public:
  // Sized to one frame of the strip at (x, y).
  IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap,
                 const IChannelBlend& blend = IChannelBlend());
  IBitmapControl(IPlugBase* plug, const IRECT& rect, int paramIdx, const IBitmapStrip& bitmap,
                 const IChannelBlend& blend = IChannelBlend());
  ~IBitmapControl() override = default;

  bool Paint(IGraphics* graphics) override;
  // The frame (1..N) that Paint shows for the current value.
  int FrameForValue() const;

  IBitmapStrip mBitmap;
};

// Steps forward on any press, whatever the button: by 1 / (N - 1) (1.0 with fewer than two
// frames), back to 0 once past 1.001; then pushes. A double click is a second press.
class ISwitchControl : public IBitmapControl {
 public:
  ISwitchControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap,
                 const IChannelBlend& blend = IChannelBlend());
  ~ISwitchControl() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
};

// Fills its rectangle with one colour (honouring the blend's opacity).
class IPanelControl : public IControl {
 public:
  IPanelControl(IPlugBase* plug, const IRECT& rect, const IColor& color);
  ~IPanelControl() override = default;

  bool Paint(IGraphics* graphics) override;

  IColor mColor;
};

// Base of dragged value controls. Dragging along the axis moves the value by the movement over
// the control's size divided by the gearing mDragScale (ten times finer with Shift or Control);
// the wheel moves it by 0.01 a step (0.001 with Shift or Control). Draws nothing itself.
class IKnobControl : public IControl {
 public:
  enum Axis { kVertical = 0, kHorizontal = 1 };
  static constexpr double kDefaultDragScale = 4.0;

  IKnobControl(IPlugBase* plug, const IRECT& rect, int paramIdx, int axis = kVertical,
               double dragScale = kDefaultDragScale);
  ~IKnobControl() override = default;

  void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;

  int mDragAxis;       // 0 vertical (upward raises the value), 1 horizontal (rightward)
  double mDragScale;   // gearing divisor before any modifier factor
};
