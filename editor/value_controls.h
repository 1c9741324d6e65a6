#pragma once
// Value controls set by dragging, the wheel or typing: a knob with its value text and two
// value fields. The stepped ones move in plain units of the parameter (1.0, 0.1 with Shift,
// 3.0 with Control) and collect drag movement until it is worth a step; the plain field moves
// continuously in normalised units.
//
// Modifiers: Option on a press restores the default; the right button (or Command) opens the
// value prompt over the value text; Shift is tested before Control (finer before coarser).
// Drag gearing is mDragScale x 2 for the stepped controls and x 1 for the plain field, ten
// times finer with Shift and half with Control.
//
// Threads: every operation is [main]; Paint reads the parameter's plain value, which the
// host or the engine may change meanwhile (the kit keeps it atomic).
#include "kit/kit_controls.h"

// The knob: a frame of its strip chosen by the control's value, and below it the parameter's
// value text.
class IKnobMultiControlTextStepped : public IKnobControl {
 public:
  // The style's point size is lowered by one; the text rectangle runs from 46 pixels below the
  // top for 1.5 times the given point size.
  IKnobMultiControlTextStepped(IPlugBase* plug, const IRECT& rect, int paramIdx,
                               const IBitmapStrip& bitmap, const IText& style);
  ~IKnobMultiControlTextStepped() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;
  bool Paint(IGraphics* graphics) override;

  IRECT mTextRect;    // value text and value prompt
  IRECT mBitmapRect;  // where the knob frame is drawn
  IBitmapStrip mBitmap;
  // Movement since the last step, in drag ranges; survives a release. Held so that it never
  // points past an end of the range.
  double mDragAccum = 0.0;
  double mStepNormal = 1.0;
  double mStepFine = 0.1;
  double mStepCoarse = 3.0;
  int mDragRange = -1;  // pixels for the whole range before gearing; -1: the larger side
};

// One wheel event in normalised steps (0.01, Shift 0.001, Control 0.05), counted as a click:
// the button-down flag is set around the push. The control keeps the unrounded sum, so fine
// steps add up until the parameter moves.
void WheelInNormalizedSteps(IControl& control, const IMouseMod* mod, int steps);

// Base of the stepped value field; no operations of its own.
class IParameterButtonExtStepped : public IKnobControl {
 public:
  IParameterButtonExtStepped(IPlugBase* plug, const IRECT& rect, int paramIdx)
      : IKnobControl(plug, rect, paramIdx, kVertical, kDefaultDragScale) {}
  ~IParameterButtonExtStepped() override = default;
};

// Base of the plain value field; no operations of its own.
class IParameterButtonExt : public IKnobControl {
 public:
  IParameterButtonExt(IPlugBase* plug, const IRECT& rect, int paramIdx)
      : IKnobControl(plug, rect, paramIdx, kVertical, kDefaultDragScale) {}
  ~IParameterButtonExt() override = default;
};

// What both value fields are over their base: a value text sized to one frame of bitmap at
// (x, y) (the bitmap is neither kept nor drawn), with the prompt over the same rectangle, and
// the same press, double click and paint. Each field drags and wheels in its own way.
template <class Ext>
class ValueField : public Ext {
 public:
  ValueField(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap,
             const IText& style);
  ~ValueField() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  IRECT mTextRect;
  IRECT mPromptRect;
  int mDisplayParam;  // drawn (and stepped); the prompt always uses the bound parameter

 protected:
  const IParam* DisplayParam() const;
};

extern template class ValueField<IParameterButtonExtStepped>;
extern template class ValueField<IParameterButtonExt>;

// A value text that moves in plain-unit steps (RefLevel).
class IParameterButtonStepped : public ValueField<IParameterButtonExtStepped> {
 public:
  using ValueField<IParameterButtonExtStepped>::ValueField;
  ~IParameterButtonStepped() override = default;

  void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;

  double mDragAccum = 0.0;
  double mStepNormal = 1.0;
  double mStepFine = 0.1;
  double mStepCoarse = 3.0;
  int mDragRange = -1;
};

// A value text that moves continuously in normalised units (Latency, RMS Window, and the
// hidden store fields).
class IParameterButton : public ValueField<IParameterButtonExt> {
 public:
  using ValueField<IParameterButtonExt>::ValueField;
  ~IParameterButton() override = default;

  void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;
};
