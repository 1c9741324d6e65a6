#pragma once
// The control of an enumerated parameter whose choices are the frames of one strip: it paints
// the frame of its value, drops down a menu of the parameter's value texts on any press, and
// steps through the choices with the wheel (upwards to an earlier entry, without wrapping).
//
// A pick reaches the plug-in with the button-down flag and the left button set, as a change
// made during a click; the kit's closing mouse up has already released every modifier.
//
// Threads: every operation is [main].
#include "kit/ibitmap.h"
#include "kit/icontrol.h"
#include "kit/ipopup_menu.h"

class IMyPopupMenu : public IControl {
 public:
  // Sized to one frame of strip at (x, y); one menu item per value text the parameter has now.
  IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip* strip);
  ~IMyPopupMenu() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;
  bool HandleKey(int x, int y, int key) override;
  bool Paint(IGraphics* graphics) override;

  // The normalised value of choice k.
  double ValueOfChoice(int k) const;

  IBitmapStrip mBitmap;
  IRECT mFrameRect;
  int mMenuParam;
  int mChoiceCount;  // n, the value texts at construction
  IPopupMenu mMenu;
};
