/*
 * Copies a text style one point smaller, and wraps the kit's modal menu call so that what follows
 * it reads as a left click.
 */
#include "editor/control_helpers.h"

#include "kit/igraphics.h"

IText LoweredBy1(const IText& style) {
  IText lowered = style;
  lowered.mPointSize -= 1;
  return lowered;
}

IPopupMenu* RunPopupMenuAsLeftClick(IGraphics* graphics, IPopupMenu* menu, const IRECT& rect) {
  graphics->mButtonHeld = false;
  IPopupMenu* result = graphics->RunPopupMenu(menu, rect);
  graphics->mButtonHeld = true;
  graphics->mLastMod.leftButton = true;
  graphics->mLastMod.rightButton = false;
  return result;
}
