/*
 * Turns a control's normalised value into a picture, and presses, drags and wheel steps back into
 * a value. The bitmap controls map mNormValue to a frame at paint time, so no frame number is
 * stored that could go stale. The input handlers change mNormValue first and then call
 * MarkChanged(true), which must come last to act on the new value.
 */
#include "kit/kit_controls.h"

#include "kit/igraphics.h"

IRECT FrameRectAt(const IBitmapStrip& strip, int x, int y) {
  return IRECT(x, y, x + strip.FrameWidth(), y + strip.FrameHeight());
}

IBitmapControl::IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx,
                               const IBitmapStrip& bitmap, const IChannelBlend& blend)
    : IControl(plug, FrameRectAt(bitmap, x, y), paramIdx, blend), mBitmap(bitmap) {}

IBitmapControl::IBitmapControl(IPlugBase* plug, const IRECT& rect, int paramIdx,
                               const IBitmapStrip& bitmap, const IChannelBlend& blend)
    : IControl(plug, rect, paramIdx, blend), mBitmap(bitmap) {}

int StripFrameForValue(double value, int frameCount) {
  if (frameCount < 2) return 1;
  // The cast truncates, so adding 0.5 rounds to the nearest frame: with 5 frames, 0.5 gives
  // int(2.5) + 1 = 3. Values outside 0..1 are caught by the limits below.
  const int frame = static_cast<int>((frameCount - 1) * value + 0.5) + 1;
  if (frame < 1) return 1;
  if (frame > frameCount) return frameCount;
  return frame;
}

int IBitmapControl::FrameForValue() const {
  return StripFrameForValue(mNormValue, mBitmap.mFrameCount);
}

bool IBitmapControl::Paint(IGraphics* graphics) {
  return graphics->DrawBitmapFrame(mBitmap, mDrawRect, FrameForValue(), mBlendSpec);
}

ISwitchControl::ISwitchControl(IPlugBase* plug, int x, int y, int paramIdx,
                               const IBitmapStrip& bitmap, const IChannelBlend& blend)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, blend) {
  mDoubleAsPress = true;
}

void ISwitchControl::HandlePress(int, int, const IMouseMod*) {
  const int n = mBitmap.mFrameCount;
  double value = mNormValue + (n > 1 ? 1.0 / (n - 1) : 1.0);
  // With 3 frames the value goes 0, 0.5, 1, then 1.5 wraps to 0. The margin above 1 keeps rounding
  // error in the summed steps from skipping the last frame.
  if (value > 1.001) value = 0.0;
  mNormValue = value;
  MarkChanged(true);
}

IPanelControl::IPanelControl(IPlugBase* plug, const IRECT& rect, const IColor& color)
    : IControl(plug, rect), mColor(color) {}

bool IPanelControl::Paint(IGraphics* graphics) {
  return graphics->FillRect(mColor, mDrawRect, mBlendSpec);
}

IKnobControl::IKnobControl(IPlugBase* plug, const IRECT& rect, int paramIdx, int axis,
                           double dragScale)
    : IControl(plug, rect, paramIdx), mDragAxis(axis), mDragScale(dragScale) {}

void IKnobControl::HandleDragMove(int, int, int dX, int dY, const IMouseMod* mod) {
  double gearing = mDragScale;
  if (mod && (mod->shiftKey || mod->controlKey)) gearing *= 10.0;
  if (gearing <= 0.0) return;
  if (mDragAxis == kVertical) {
    if (mDrawRect.H() <= 0) return;
    // Screen y grows downwards, hence the minus sign. Moving up 20 pixels on a control 50 high
    // with gearing 4 adds 20 / 50 / 4 = 0.1, or 0.01 with Shift or Control.
    mNormValue += -static_cast<double>(dY) / mDrawRect.H() / gearing;
  } else {
    if (mDrawRect.W() <= 0) return;
    mNormValue += static_cast<double>(dX) / mDrawRect.W() / gearing;
  }
  MarkChanged(true);
}

void IKnobControl::HandleWheel(int, int, const IMouseMod* mod, int steps) {
  const bool fine = mod && (mod->shiftKey || mod->controlKey);
  // Wheel steps ignore mDragScale and the control's size.
  mNormValue += (fine ? 0.001 : 0.01) * steps;
  MarkChanged(true);
}
