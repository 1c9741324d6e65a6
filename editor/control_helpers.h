#pragma once
// What several of the editor's controls do alike.
#include "kit/igraphics_types.h"

class IGraphics;
class IPopupMenu;

// Every control of the editor draws with mode 0 at full opacity; the kit lowers it while dimmed.
inline const IChannelBlend kPlainBlend(IChannelBlend::kBlendNone, 1.0);

// [any] style one point smaller: the stepped knob's value and the text labels draw a point
// below the style they are given.
IText LoweredBy1(const IText& style);

// [main] Shows menu at rect as IGraphics::RunPopupMenu does and returns its answer (the menu
// of the pick, null when dismissed). The pick then counts as a click made with the left
// button: the kit's closing mouse up cleared mButtonHeld and the buttons, so the held flag and
// the left button are set again and the right one cleared; the other modifiers stay as that
// mouse up left them.
IPopupMenu* RunPopupMenuAsLeftClick(IGraphics* graphics, IPopupMenu* menu, const IRECT& rect);
