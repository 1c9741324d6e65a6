#include "editor/switch_controls.h"

#include <algorithm>

#include "editor/control_helpers.h"
#include "kit/igraphics.h"

namespace {

// n buttons the size of the first bitmap's frame (its pixel width, unscaled), spread over the
// control's width with the same gap after each, the last gap after the last button.
std::vector<IRECT> LayOutButtons(const IRECT& rect, const IBitmapStrip& first, int n) {
  const int w = first.mPixelWidth;
  const int h = first.mPixelHeight / std::max(1, first.mFrameCount);
  const int gap = (rect.W() - n * w) / n;
  std::vector<IRECT> rects;
  rects.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int left = rect.left + i * (w + gap);
    rects.emplace_back(left, rect.top, left + w, rect.top + h);
  }
  return rects;
}

int ButtonIn(const std::vector<IRECT>& rects, int x, int y) {
  for (size_t i = 0; i < rects.size(); ++i) {
    const IRECT& r = rects[i];
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) continue;
    if (r.Contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

// The button (0..n - 1) a value selects: the one whose frame a strip of n frames would show.
int SelectedOf(double value, int n) { return StripFrameForValue(value, n) - 1; }

// The value of button i of n; a row needs two buttons or more.
double ValueOfButton(int i, int n) { return n > 1 ? static_cast<double>(i) / (n - 1) : 0.0; }

}  // namespace

// ---- ISwitchControl2 ----

ISwitchControl2::ISwitchControl2(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, kPlainBlend) {}

void ISwitchControl2::HandlePress(int, int, const IMouseMod* mod) {
  const int n = mBitmap.mFrameCount;
  const double step = n < 2 ? 1.0 : 1.0 / (n - 1);
  double value = mNormValue;
  if (mod && mod->leftButton) {
    value += step;
    if (value > 1.001) value = 0.0;
  }
  if (mod && mod->rightButton) {
    value -= step;
    // Mirrors the forward limit: steps of 1/(N - 1) down from 1.0 can end a rounding error
    // below 0, which is still the first frame (the push holds it at 0).
    if (value < -0.001) value = 1.0;
  }
  mNormValue = value;
  MarkChanged(true);
}

void ISwitchControl2::HandleDoubleClick(int x, int y, const IMouseMod* mod) { HandlePress(x, y, mod); }

// ---- IRadioButtonsControl_3 ----

IRadioButtonsControl_3::IRadioButtonsControl_3(IPlugBase* plug, const IRECT& rect, int paramIdx,
                                               const IBitmapStrip& first, const IBitmapStrip& second,
                                               const IBitmapStrip& third)
    : IControl(plug, rect, paramIdx, kPlainBlend),
      mButtonRects(LayOutButtons(rect, first, kButtons)),
      mButtonBitmaps{first, second, third} {
  mPromptOff = false;
}

int IRadioButtonsControl_3::ButtonAt(int x, int y) const { return ButtonIn(mButtonRects, x, y); }

int IRadioButtonsControl_3::SelectedButton() const {
  return SelectedOf(mNormValue, static_cast<int>(mButtonRects.size()));
}

void IRadioButtonsControl_3::HandlePress(int x, int y, const IMouseMod* mod) {
  const double reset = mResetValue;
  if (mod && mod->optionKey && reset >= 0.0) {
    mNormValue = reset;
    MarkChanged(true);
    return;
  }
  if (mod && mod->rightButton) {
    OpenPrompt();
    return;
  }
  const int hit = ButtonAt(x, y);
  if (hit >= 0) mNormValue = ValueOfButton(hit, static_cast<int>(mButtonRects.size()));
  MarkChanged(true);
}

bool IRadioButtonsControl_3::Paint(IGraphics* graphics) {
  const int selected = SelectedButton();
  for (int i = 0; i < kButtons; ++i)
    graphics->DrawBitmapFrame(mButtonBitmaps[i], mButtonRects[static_cast<size_t>(i)],
                              i == selected ? 2 : 1, mBlendSpec);
  return true;
}

// ---- IRadioButtonsControl_4_Special ----

IRadioButtonsControl_4_Special::IRadioButtonsControl_4_Special(
    IPlugBase* plug, const IRECT& rect, int paramIdx, const IBitmapStrip& first,
    const IBitmapStrip& second, const IBitmapStrip& third, const IBitmapStrip& fourth)
    : IControl(plug, rect, paramIdx, kPlainBlend),
      mButtonRects(LayOutButtons(rect, first, kButtons)),
      mButtonBitmaps{first, second, third, fourth},
      mSlotFilled{false, false, false, false} {}

int IRadioButtonsControl_4_Special::ButtonAt(int x, int y) const {
  return ButtonIn(mButtonRects, x, y);
}

int IRadioButtonsControl_4_Special::SelectedButton() const {
  return SelectedOf(mNormValue, static_cast<int>(mButtonRects.size()));
}

void IRadioButtonsControl_4_Special::SetSlotFilled(int slot, bool filled) {
  if (slot < 0 || slot >= kButtons) return;
  if (mSlotFilled[slot] == filled) return;
  mSlotFilled[slot] = filled;
  // Marks also change by automation and restores, when nothing else repaints the selector.
  MarkDirty();
}

void IRadioButtonsControl_4_Special::HandlePress(int x, int y, const IMouseMod*) {
  const int hit = ButtonAt(x, y);
  if (hit >= 0) mNormValue = ValueOfButton(hit, static_cast<int>(mButtonRects.size()));
  MarkChanged(true);
}

bool IRadioButtonsControl_4_Special::Paint(IGraphics* graphics) {
  const int selected = SelectedButton();
  for (int i = 0; i < kButtons; ++i) {
    if (i == selected) continue;
    graphics->DrawBitmapFrame(mButtonBitmaps[i], mButtonRects[static_cast<size_t>(i)],
                              mSlotFilled[i] ? 2 : 1, mBlendSpec);
  }
  graphics->DrawBitmapFrame(mButtonBitmaps[selected], mButtonRects[static_cast<size_t>(selected)], 3,
                            mBlendSpec);
  return true;
}
