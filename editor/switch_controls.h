#pragma once
// Controls that pick one of a few values of a parameter by clicking: a multi-frame switch that
// steps forward with the left button and back with the right, and two rows of radio buttons.
// All are bound: every handler ends in IControl::MarkChanged(push), so the parameter, the host
// and the plug-in's hook hear each click, also one that changed nothing.
//
// Threads: every operation is [main] unless marked [any]. IRadioButtonsControl_4_Special's
// slot marks are written [any], by whichever thread delivers a snapshot change.
#include <vector>

#include "kit/kit_controls.h"

// Left button: one frame forward, wrapping to 0 once past 1.001 (so nine steps of 1/9 still
// show the last frame). Right button (or Command, which the kit reports as both): one frame
// back, wrapping to 1.0 once below -0.001. A double click is a second press.
class ISwitchControl2 : public IBitmapControl {
 public:
  ISwitchControl2(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap);
  ~ISwitchControl2() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
};

// Three buttons in a row (Match Mode); button i stands for i / 2. Option restores the default,
// the right button (or Command) opens the value prompt, any other click picks the button under
// the pointer. Each button shows frame 2 of its bitmap when selected, else frame 1.
class IRadioButtonsControl_3 : public IControl {
 public:
  static constexpr int kButtons = 3;

  IRadioButtonsControl_3(IPlugBase* plug, const IRECT& rect, int paramIdx, const IBitmapStrip& first,
                         const IBitmapStrip& second, const IBitmapStrip& third);
  ~IRadioButtonsControl_3() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  // The button at (x, y), or -1.
  int ButtonAt(int x, int y) const;
  // The button the current value selects.
  int SelectedButton() const;

  std::vector<IRECT> mButtonRects;  // one per button, laid out by the constructor
  IBitmapStrip mButtonBitmaps[kButtons];
};

// Four snapshot buttons; button i stands for i / 3. Every click picks the button under the
// pointer, whatever the modifiers. Unselected buttons show frame 2 when their snapshot is
// filled, else frame 1; the selected one shows frame 3.
class IRadioButtonsControl_4_Special : public IControl {
 public:
  static constexpr int kButtons = 4;

  IRadioButtonsControl_4_Special(IPlugBase* plug, const IRECT& rect, int paramIdx,
                                 const IBitmapStrip& first, const IBitmapStrip& second,
                                 const IBitmapStrip& third, const IBitmapStrip& fourth);
  ~IRadioButtonsControl_4_Special() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  int ButtonAt(int x, int y) const;
  int SelectedButton() const;
  // [any] Marks snapshot slot (0..3) filled or empty; shown at the next repaint.
  void SetSlotFilled(int slot, bool filled);

  std::vector<IRECT> mButtonRects;
  IBitmapStrip mButtonBitmaps[kButtons];
  RelaxedAtomic<bool> mSlotFilled[kButtons];
};
