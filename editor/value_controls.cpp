#include "editor/value_controls.h"

#include <algorithm>
#include <cmath>

#include "editor/control_helpers.h"
#include "kit/igraphics.h"
#include "kit/iparam.h"
#include "kit/iplug_base.h"
#include "kit/wdl_string.h"

namespace {

struct Steps {
  double normal, fine, coarse;
};

// Shift before Control, so both together act as Shift.
double StepFor(const IMouseMod* mod, const Steps& steps) {
  if (mod && mod->shiftKey) return steps.fine;
  if (mod && mod->controlKey) return steps.coarse;
  return steps.normal;
}

double GearFor(const IMouseMod* mod, double dragScale, double plainFactor) {
  if (mod && mod->shiftKey) return dragScale * 10.0;
  if (mod && mod->controlKey) return dragScale * 0.5;
  return dragScale * plainFactor;
}

double OnGrid(double x, double step) { return std::floor(x / step + 0.5) * step; }

// Movement along the drag axis, positive towards a higher value (up, or right).
int AxisMovement(int axis, int dX, int dY) { return axis == IKnobControl::kVertical ? -dY : dX; }

// The stepped drag: collects movement in drag ranges (never beyond the ends of the range) and
// moves the value only when the candidate lands on another grid point; every event pushes,
// moved or not.
void SteppedDrag(IKnobControl& control, const IParam* param, double& accum, int dragRange,
                 const Steps& steps, int dX, int dY, const IMouseMod* mod) {
  const IRECT& r = control.mDrawRect;
  const int range = dragRange == -1 ? std::max(r.W(), r.H()) : dragRange;
  if (param && range > 0) {
    const double gear = GearFor(mod, control.mDragScale, 2.0);
    const double step = StepFor(mod, steps);
    const double value = control.mNormValue;
    // Movement past an end of the range is not collected, so turning back acts at once
    // instead of first paying back the overshoot.
    accum = std::clamp(accum + static_cast<double>(AxisMovement(control.mDragAxis, dX, dY)) / range,
                       -value * gear, (1.0 - value) * gear);
    const double candidate = std::clamp(value + accum / gear, 0.0, 1.0);
    const double from = OnGrid(param->DenormalizeValue(value), step);
    const double to = OnGrid(param->DenormalizeValue(candidate), step);
    if (from != to) {
      control.mNormValue = param->NormalizeValue(to);
      accum = 0.0;
    }
  }
  control.MarkChanged(true);
}

// The stepped wheel: snaps to the grid, then moves by whole steps. The button-down flag is set
// around the push, so the plug-in takes the step as a click.
void SteppedWheel(IKnobControl& control, const IParam* param, const Steps& steps,
                  const IMouseMod* mod, int wheelSteps) {
  IGraphics* graphics = control.Graphics();
  if (graphics) graphics->mButtonHeld = true;
  if (param) {
    const double step = StepFor(mod, steps);
    const double from = OnGrid(param->DenormalizeValue(control.mNormValue), step);
    control.mNormValue = param->NormalizeValue(from + wheelSteps * step);
  }
  control.MarkChanged(true);
  if (graphics) graphics->mButtonHeld = false;
}

// Option: the default; right button or Command: the prompt at promptRect; otherwise a drag
// without movement (which pushes, and may spend movement collected earlier). Returns whether
// the caller should run that drag.
bool PressWantsDrag(IControl& control, const IMouseMod* mod, const IRECT& promptRect) {
  if (mod && mod->optionKey) {
    const double reset = control.mResetValue;
    if (reset >= 0.0) {
      control.mNormValue = reset;
      control.MarkChanged(true);
    }
    return false;
  }
  if (mod && mod->rightButton) {
    control.OpenPromptAt(promptRect);
    return false;
  }
  return true;
}

void RestoreDefault(IControl& control) {
  control.mNormValue = control.mResetValue.Load();
  control.MarkChanged(true);
}

// The parameter's own plain value as text, faded to half alpha while dimmed.
bool PaintValueText(IGraphics* graphics, const IControl& control, const IParam* param,
                    const IRECT& rect) {
  if (!param) return true;
  WDL_String text;
  param->FormatForHost(text);
  if (text.GetLength() == 0) return true;
  IText style = control.mTextStyle;
  if (control.IsDimmed()) style.mTextColor.alpha /= 2;
  return graphics->DrawTextStyled(style, text.Get(), rect, false);
}

}  // namespace

void WheelInNormalizedSteps(IControl& control, const IMouseMod* mod, int steps) {
  IGraphics* graphics = control.Graphics();
  if (graphics) graphics->mButtonHeld = true;
  double step = 0.01;
  if (mod && mod->shiftKey) step = 0.001;
  else if (mod && mod->controlKey) step = 0.05;
  control.mNormValue += steps * step;
  control.MarkChanged(true);
  if (graphics) graphics->mButtonHeld = false;
}

// ---- IKnobMultiControlTextStepped ----

IKnobMultiControlTextStepped::IKnobMultiControlTextStepped(IPlugBase* plug, const IRECT& rect,
                                                           int paramIdx, const IBitmapStrip& bitmap,
                                                           const IText& style)
    : IKnobControl(plug, rect, paramIdx, kVertical, kDefaultDragScale),
      mTextRect(rect.left, rect.top + 46, rect.right,
                rect.top + 46 + style.mPointSize + style.mPointSize / 2),
      mBitmapRect(FrameRectAt(bitmap, rect.left, rect.top)),
      mBitmap(bitmap) {
  mTextStyle = LoweredBy1(style);
  mPromptOff = false;
}

void IKnobMultiControlTextStepped::HandlePress(int x, int y, const IMouseMod* mod) {
  if (PressWantsDrag(*this, mod, mTextRect)) HandleDragMove(x, y, 0, 0, mod);
}

void IKnobMultiControlTextStepped::HandleDragMove(int, int, int dX, int dY, const IMouseMod* mod) {
  SteppedDrag(*this, BoundParam(), mDragAccum, mDragRange, {mStepNormal, mStepFine, mStepCoarse},
              dX, dY, mod);
}

void IKnobMultiControlTextStepped::HandleDoubleClick(int, int, const IMouseMod*) {
  RestoreDefault(*this);
}

void IKnobMultiControlTextStepped::HandleWheel(int, int, const IMouseMod* mod, int steps) {
  SteppedWheel(*this, BoundParam(), {mStepNormal, mStepFine, mStepCoarse}, mod, steps);
}

bool IKnobMultiControlTextStepped::Paint(IGraphics* graphics) {
  graphics->DrawBitmapFrame(mBitmap, mBitmapRect, StripFrameForValue(mNormValue, mBitmap.mFrameCount),
                            mBlendSpec);
  return PaintValueText(graphics, *this, BoundParam(), mTextRect);
}

// ---- ValueField ----

template <class Ext>
ValueField<Ext>::ValueField(IPlugBase* plug, int x, int y, int paramIdx,
                            const IBitmapStrip& bitmap, const IText& style)
    : Ext(plug, FrameRectAt(bitmap, x, y), paramIdx),
      mTextRect(this->mDrawRect),
      mPromptRect(this->mDrawRect),
      mDisplayParam(paramIdx) {
  this->mTextStyle = style;
  this->mPromptOff = false;
  this->mEntryMaxChars = 8;
}

template <class Ext>
void ValueField<Ext>::HandlePress(int x, int y, const IMouseMod* mod) {
  if (PressWantsDrag(*this, mod, mPromptRect)) this->HandleDragMove(x, y, 0, 0, mod);
}

template <class Ext>
void ValueField<Ext>::HandleDoubleClick(int, int, const IMouseMod*) {
  RestoreDefault(*this);
}

template <class Ext>
bool ValueField<Ext>::Paint(IGraphics* graphics) {
  return PaintValueText(graphics, *this, DisplayParam(), mTextRect);
}

template <class Ext>
const IParam* ValueField<Ext>::DisplayParam() const {
  return this->mOwnerPlug ? this->mOwnerPlug->ParamAt(mDisplayParam) : nullptr;
}

template class ValueField<IParameterButtonExtStepped>;
template class ValueField<IParameterButtonExt>;

// ---- IParameterButtonStepped ----

void IParameterButtonStepped::HandleDragMove(int, int, int dX, int dY, const IMouseMod* mod) {
  SteppedDrag(*this, DisplayParam(), mDragAccum, mDragRange, {mStepNormal, mStepFine, mStepCoarse},
              dX, dY, mod);
}

void IParameterButtonStepped::HandleWheel(int, int, const IMouseMod* mod, int steps) {
  SteppedWheel(*this, DisplayParam(), {mStepNormal, mStepFine, mStepCoarse}, mod, steps);
}

// ---- IParameterButton ----

void IParameterButton::HandleDragMove(int, int, int dX, int dY, const IMouseMod* mod) {
  const int size = mDragAxis == kVertical ? mDrawRect.H() : mDrawRect.W();
  if (size > 0) {
    const double gear = GearFor(mod, mDragScale, 1.0);
    mNormValue += static_cast<double>(AxisMovement(mDragAxis, dX, dY)) / size / gear;
  }
  MarkChanged(true);
}

void IParameterButton::HandleWheel(int, int, const IMouseMod* mod, int steps) {
  WheelInNormalizedSteps(*this, mod, steps);
}
