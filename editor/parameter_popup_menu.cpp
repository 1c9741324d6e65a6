/*
 * Maps a menu pick or a wheel step to an evenly spaced normalised value. The constructor fills the
 * menu once from the parameter's value texts; a press only moves the check mark and runs it. Both
 * paths set mNormValue before MarkChanged passes it on.
 */
#include "editor/parameter_popup_menu.h"

#include <algorithm>

#include "editor/control_helpers.h"
#include "kit/igraphics.h"
#include "kit/iparam.h"
#include "kit/iplug_base.h"
#include "kit/kit_controls.h"

IMyPopupMenu::IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip* strip)
    : IControl(plug, IRECT(), paramIdx, kPlainBlend),
      mBitmap(strip ? *strip : IBitmapStrip()),
      mMenuParam(paramIdx),
      mChoiceCount(0) {
  mFrameRect = FrameRectAt(mBitmap, x, y);
  mDrawRect = mFrameRect;
  mHitRect = mFrameRect;
  if (const IParam* param = BoundParam()) {
    mChoiceCount = param->ValueTextCount();
    for (int v = 0; v < mChoiceCount; ++v) {
      const char* text = param->ValueTextFor(v);
      mMenu.AddTextItem(text ? text : "");
    }
    mMenu.CheckOnly(param->Int());
  }
}

double IMyPopupMenu::ValueOfChoice(int k) const {
  // A parameter with a single choice has nowhere to go.
  return mChoiceCount > 1 ? static_cast<double>(k) / (mChoiceCount - 1) : 0.0;
}

void IMyPopupMenu::HandlePress(int, int, const IMouseMod*) {
  IGraphics* graphics = Graphics();
  if (!graphics) return;
  // The check mark follows the parameter, which automation or a restore may have moved.
  if (const IParam* param = BoundParam()) mMenu.CheckOnly(param->Int());
  IPopupMenu* result = RunPopupMenuAsLeftClick(graphics, &mMenu, mDrawRect);
  // A dismissed menu keeps the old value, though the repaint and MarkChanged below still run.
  if (result == &mMenu) {
    const int k = mMenu.mPickedIndex;
    mMenu.CheckOnly(k);
    mNormValue = ValueOfChoice(k);
  }
  mRepaintNext = true;
  MarkChanged(true);
  graphics->mButtonHeld = false;
}

void IMyPopupMenu::HandleWheel(int, int, const IMouseMod*, int steps) {
  const IParam* param = BoundParam();
  if (!param) return;
  // Three steps up from choice 1 give -2, held at 0. The inner max keeps the upper bound from
  // dropping below the lower one when there are no choices, as std::clamp requires.
  const int k = std::clamp(param->Int() - steps, 0, std::max(0, mChoiceCount - 1));
  mNormValue = ValueOfChoice(k);
  mRepaintNext = true;
  MarkChanged(true);
}

bool IMyPopupMenu::HandleKey(int, int, int) { return false; }

bool IMyPopupMenu::Paint(IGraphics* graphics) {
  graphics->DrawBitmapFrame(mBitmap, mFrameRect, StripFrameForValue(mNormValue, mBitmap.mFrameCount),
                            mBlendSpec);
  return true;
}
