/*
 * Turns mouse presses into action ids or parameter pulses, and draws text that other threads may
 * rewrite. The action buttons pass -1 as their parameter index and call the plug-in's hook
 * directly, while the push control binds a real parameter. For text, setters store into two
 * sequence-locked records and mark the control dirty; the next paint loads both and keeps a copy
 * to fall back on.
 */
#include "editor/click_controls.h"

#include <cstring>

#include "editor/control_helpers.h"
#include "kit/igraphics.h"
#include "kit/iplug_base.h"

namespace {

void SendAction(IPlugBase* plug, int id) {
  if (plug) plug->OnParameterChange(id);
}

// The label starts zeroed and at most 63 bytes are copied, so the last byte stays NUL and longer
// text is cut.
ITextControl2::LabelText MakeLabel(const char* text) {
  ITextControl2::LabelText label{};
  if (text) std::strncpy(label.mText, text, ITextControl2::kLabelCapacity - 1);
  return label;
}

}  // namespace

// ---- IClickControl ----

IClickControl::IClickControl(IPlugBase* plug, int x, int y, int clickId, const IBitmapStrip& bitmap)
    : IBitmapControl(plug, x, y, -1, bitmap, kPlainBlend), mClickId(clickId) {}

void IClickControl::HandlePress(int, int, const IMouseMod*) {
  mNormValue = 1.0;
  if (mClickId >= 0) SendAction(mOwnerPlug, mClickId);
  MarkChanged(true);
}

void IClickControl::HandleRelease(int, int, const IMouseMod*) {
  mNormValue = 0.0;
  MarkChanged(true);
}

// Forwarded so that two quick clicks send the action twice.
void IClickControl::HandleDoubleClick(int x, int y, const IMouseMod* mod) { HandlePress(x, y, mod); }

// ---- IClickControl1 ----

IClickControl1::IClickControl1(IPlugBase* plug, int x, int y, int clickId,
                               const IBitmapStrip& bitmap)
    : IBitmapControl(plug, x, y, -1, bitmap, kPlainBlend), mClickId(clickId) {}

void IClickControl1::HandlePress(int, int, const IMouseMod*) {
  if (mClickId >= 0) SendAction(mOwnerPlug, mClickId);
  MarkChanged(true);
}

void IClickControl1::HandleRelease(int, int, const IMouseMod*) { MarkChanged(false); }

// This and the two empty handlers below replace any inherited reaction, so dragging, double
// clicking or scrolling cannot disturb the value the plug-in sets.
void IClickControl1::HandleDragMove(int, int, int, int, const IMouseMod*) {}

void IClickControl1::HandleDoubleClick(int, int, const IMouseMod*) {}

void IClickControl1::HandleWheel(int, int, const IMouseMod*, int) {}

// ---- IBitmapControlClick ----

IBitmapControlClick::IBitmapControlClick(IPlugBase* plug, int x, int y, const IBitmapStrip& bitmap,
                                         int clickId)
    : IBitmapControl(plug, x, y, -1, bitmap, kPlainBlend), mClickId(clickId) {}

void IBitmapControlClick::HandlePress(int, int, const IMouseMod*) { SendAction(mOwnerPlug, mClickId); }

void IBitmapControlClick::HandleDoubleClick(int, int, const IMouseMod*) {}

// ---- IInvisibleClickControl ----

IInvisibleClickControl::IInvisibleClickControl(IPlugBase* plug, const IRECT& rect, int clickId)
    : IControl(plug, rect, -1, kPlainBlend), mClickId(clickId) {}

void IInvisibleClickControl::HandlePress(int, int, const IMouseMod*) {
  if (mClickId >= 0) SendAction(mOwnerPlug, mClickId);
}

void IInvisibleClickControl::HandleDoubleClick(int, int, const IMouseMod*) {}

bool IInvisibleClickControl::Paint(IGraphics*) { return true; }

// ---- IPushControl ----

IPushControl::IPushControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, kPlainBlend) {}

void IPushControl::HandlePress(int, int, const IMouseMod*) {
  mNormValue = 1.0;
  MarkChanged(true);
}

void IPushControl::HandleRelease(int, int, const IMouseMod*) {
  mNormValue = 0.0;
  MarkChanged(true);
}

void IPushControl::HandleDoubleClick(int x, int y, const IMouseMod* mod) { HandlePress(x, y, mod); }

// ---- ITextControl2 ----

ITextControl2::ITextControl2(IPlugBase* plug, const IRECT& rect, const IText& style, const char* text)
    : IControl(plug, rect, -1, kPlainBlend), mLabelText(MakeLabel(text)), mDrawStyle(LoweredBy1(style)) {
  mTextStyle = LoweredBy1(style);
}

void ITextControl2::HandlePress(int, int, const IMouseMod*) { SendAction(mOwnerPlug, mBoundParam); }

// The new text is truncated before the comparison, so a 70-byte text set repeatedly still matches
// its stored 63 bytes and causes no repaint. If the current label cannot be read, the text is
// stored anyway.
bool ITextControl2::SetLabelText(const char* text) {
  const LabelText next = MakeLabel(text);
  LabelText current;
  if (mLabelText.Load(&current) && std::strcmp(current.mText, next.mText) == 0) return false;
  mLabelText.Store(next);
  MarkDirty();
  return true;
}

void ITextControl2::SetTextStyle(const IText& style) {
  mDrawStyle.Store(LoweredBy1(style));
  MarkDirty();
}

// With size 8, "abcdefghij" comes out as "abcdefg". strncpy adds no NUL when it cuts, hence the
// explicit one at the end.
bool ITextControl2::ReadLabelText(char* out, int size) const {
  if (!out || size <= 0) return false;
  LabelText label;
  if (!mLabelText.Load(&label)) {
    out[0] = '\0';
    return false;
  }
  label.mText[kLabelCapacity - 1] = '\0';
  std::strncpy(out, label.mText, static_cast<size_t>(size) - 1);
  out[size - 1] = '\0';
  return true;
}

// The result can be ignored: with this buffer the call leaves a terminated string, empty after a
// torn read.
std::string ITextControl2::LabelString() const {
  char text[kLabelCapacity];
  ReadLabelText(text, kLabelCapacity);
  return text;
}

bool ITextControl2::ReadTextStyle(IText* out) const { return out && mDrawStyle.Load(out); }

// The kept copy is replaced only when both records load, so one failed read leaves the previous
// text and style together.
bool ITextControl2::Paint(IGraphics* graphics) {
  LabelText label;
  IText style;
  if (mLabelText.Load(&label) && mDrawStyle.Load(&style)) {
    label.mText[kLabelCapacity - 1] = '\0';
    mPaintedLabel = label;
    mPaintedStyle = style;
  } else {
    // A write was in progress at every attempt: show what was painted last and come back at
    // the next tick for the new text.
    MarkDirty();
  }
  // Also covers a first paint whose reads fail, when nothing has been kept yet.
  if (!mPaintedLabel.mText[0]) return true;
  // Clear of the box's frame, and in a smaller type when too wide for that: clipped at the
  // rectangle, a reading such as "-144.7" would lose its sign.
  IRECT inner = mDrawRect;
  // A box 50 pixels wide leaves 44 for text; one of 6 or less keeps its full width, as the margins
  // would use it up.
  if (inner.W() > 2 * kTextMargin) {
    inner.left += kTextMargin;
    inner.right -= kTextMargin;
  }
  // Shrinking works on a copy, so a shorter text later starts again from the full size.
  IText fitted = mPaintedStyle;
  IRECT measured;
  // The size drops one point per measurement until the text fits. The loop also ends at size 1 or
  // when measuring fails, and the text is then drawn at the size reached.
  while (fitted.mPointSize > 1 &&
         graphics->DrawTextStyled(fitted, mPaintedLabel.mText, inner, true, &measured) &&
         measured.W() > inner.W())
    --fitted.mPointSize;
  return graphics->DrawTextStyled(fitted, mPaintedLabel.mText, inner, false);
}
