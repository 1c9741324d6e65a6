#pragma once
// Helpers for the editor controls' tests: modifier sets, mouse gestures on a graphics context,
// strips that only size a control, painted strips whose frames have distinct colours, and a
// popup responder that records what it was shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_graphics.h"
#include "kit/ibitmap.h"
#include "kit/igraphics.h"
#include "support/test_plug.h"

// An editor of a TestPlug on the program's graphics context, with its refresh thread and its
// reading of typed numbers.
using ProgramEditorTest = EditorTestWith<EditorGraphics>;

// Modifiers by letter: L left, R right, C Command (the kit reports left and right), s Shift,
// c Control, o Option.
inline IMouseMod Mods(const char* keys) {
  IMouseMod m;
  for (const char* k = keys; *k; ++k) {
    switch (*k) {
      case 'L': m.leftButton = true; break;
      case 'R': m.rightButton = true; break;
      case 'C': m.leftButton = m.rightButton = true; break;
      case 's': m.shiftKey = true; break;
      case 'c': m.controlKey = true; break;
      case 'o': m.optionKey = true; break;
      default: break;
    }
  }
  return m;
}

// A press and its release at one point.
inline void Click(IGraphics* g, int x, int y, const IMouseMod& mod = Mods("L")) {
  g->OnMouseDown(x, y, mod);
  g->OnMouseUp(x, y, IMouseMod());
}

// A click, its release, then the double click and its release, as the system reports them.
inline void DoubleClick(IGraphics* g, int x, int y, const IMouseMod& mod = Mods("L")) {
  Click(g, x, y, mod);
  g->OnMouseDblClick(x, y, mod);
  g->OnMouseUp(x, y, IMouseMod());
}

// A strip of frames frames, each w by h, with no pixels: it sizes a control and draws nothing.
inline IBitmapStrip SizedStrip(int w, int h, int frames) {
  IBitmapStrip s;
  s.mPixelWidth = w;
  s.mPixelHeight = h * frames;
  s.mFrameCount = frames;
  return s;
}

// A decoded strip whose frame i is filled with colors[i]. Its PNG is written into a folder of
// its own, which goes as soon as the cache has decoded it.
inline IBitmapStrip PaintedStrip(int w, int h, const std::vector<IColor>& colors) {
  const TempFolder folder("mevox-strip");
  const int id = FreshBitmapId();
  const std::string path = folder.Path() + "/strip.png";
  EXPECT_TRUE(WriteStripPng(path, w, h, colors));
  return LoadCachedBitmap(id, path, static_cast<int>(colors.size()));
}

// Frames told apart by their red channel: frame i (from 1) has red scale * i.
inline std::vector<IColor> NumberedColors(int frames, int scale = 10) {
  std::vector<IColor> colors;
  for (int i = 1; i <= frames; ++i) colors.emplace_back(255, scale * i, 0, 0);
  return colors;
}

// The frame a numbered strip shows at (x, y) after a full repaint.
inline int FrameShownAt(IGraphics* g, int x, int y, int scale = 10) {
  g->PaintAll();
  return (Red(g->PixelAt(x, y)) + scale / 2) / scale;
}

// The brightest red in rect after a full repaint (text drawn in white on black).
inline int BrightestRedIn(IGraphics* g, const IRECT& r) {
  g->PaintAll();
  int best = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) best = std::max(best, Red(g->PixelAt(x, y)));
  return best;
}

// The whole picture after a full repaint.
inline std::vector<uint32_t> Picture(IGraphics* g) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < g->Height(); ++y)
    for (int x = 0; x < g->Width(); ++x) pixels.push_back(g->PixelAt(x, y));
  return pixels;
}

// How many pixels of the full repaint differ from the same picture in which control c is
// replaced by text drawn in style into rect: 0 when c paints exactly that text there.
inline int PixelsUnlikeText(IGraphics* g, IControl* c, const IText& style, const char* text,
                            const IRECT& rect) {
  g->PaintAll();
  const std::vector<uint32_t> shown = Picture(g);
  c->Conceal(true);
  g->PaintAll();
  g->DrawTextStyled(style, text, rect);
  c->Conceal(false);
  const std::vector<uint32_t> expected = Picture(g);
  int differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
  return differing;
}

// Answers every popup menu with path and keeps a copy of the last root shown (its submenus
// are the control's own, valid while the control lives).
struct MenuRecorder {
  std::vector<int> path;  // empty: dismiss
  int shown = 0;
  IPopupMenu last;
  IRECT lastRect;

  void Install(IGraphics* g) {
    g->mPopupResponder = [this](const IPopupMenu& menu, const IRECT& rect) {
      ++shown;
      last = menu;
      lastRect = rect;
      return path;
    };
  }
};

// Answers text entries with text (or cancels when confirm is false) and keeps the request.
struct EntryRecorder {
  std::string text;
  bool confirm = true;
  int shown = 0;
  ITextEntryRequest last;

  void Install(IGraphics* g) {
    g->mTextEntryResponder = [this](const ITextEntryRequest& request, std::string* typed) {
      ++shown;
      last = request;
      *typed = text;
      return confirm;
    };
  }
};

// A white, centred text style of point size.
inline IText WhiteText(int size, int align = IText::kAlignCenter, int valign = IText::kVAlignCenter) {
  return IText(size, IColor(255, 255, 255, 255), "Verdana", IText::kWeightBold, align, valign);
}

// Hides every control of the plug-in's own layout but its black backdrop (index 0), so that
// the controls a test adds are the only ones painted and hit.
inline void ConcealPluginLayout(IGraphics* g) {
  for (int i = 1; i < g->NumControls(); ++i) g->GetControl(i)->Conceal(true);
}
