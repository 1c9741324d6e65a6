#pragma once
// Momentary buttons that send an action to the plug-in or pulse a parameter, and the text
// display of the six level read-outs.
//
// Actions go straight to IPlugBase::OnParameterChange through the owner pointer, never to the
// host; bound controls go through IControl::MarkChanged(push), which sets the parameter under
// the instance mutex and tells the host. Position and modifiers of a press do not matter here:
// the plug-in reads Shift and Control from the editor's last mouse event itself.
//
// Threads: every operation is [main] unless marked [any]. The plug-in sets the value of
// IClickControl1 and the text and style of ITextControl2 [any] ([audio] among them), with its
// instance mutex held; those are atomic or sequence-locked.
#include <string>

#include "editor/seq_lock_record.h"
#include "kit/kit_controls.h"

// Shows its pressed frame while the button is held and sends mClickId (when 0 or more) on
// the press. A double click is a second press.
class IClickControl : public IBitmapControl {
 public:
  IClickControl(IPlugBase* plug, int x, int y, int clickId, const IBitmapStrip& bitmap);
  ~IClickControl() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleRelease(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;

  int mClickId;  // action sent on a press; -1 none
};

// Sends mClickId on a press but leaves its value to the plug-in, which lights it (1.0) while
// a latency measurement runs. A double click sends nothing more.
class IClickControl1 : public IBitmapControl {
 public:
  IClickControl1(IPlugBase* plug, int x, int y, int clickId, const IBitmapStrip& bitmap);
  ~IClickControl1() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleRelease(int x, int y, const IMouseMod* mod) override;
  void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;

  int mClickId;  // -1 none
};

// A picture that sends mClickId on every press (the help page, which hides itself).
class IBitmapControlClick : public IBitmapControl {
 public:
  IBitmapControlClick(IPlugBase* plug, int x, int y, const IBitmapStrip& bitmap, int clickId);
  ~IBitmapControlClick() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;

  int mClickId;  // sent as it is, even when negative: the plug-in ignores unknown ids
};

// An area that draws nothing and sends mClickId (when 0 or more) on a press. It only gets
// clicks where no later shown, undimmed control covers the point.
class IInvisibleClickControl : public IControl {
 public:
  IInvisibleClickControl(IPlugBase* plug, const IRECT& rect, int clickId);
  ~IInvisibleClickControl() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  int mClickId;  // -1 none
};

// A parameter held at its maximum while the button is down: 1 on the press, 0 on the release,
// each pushed to the host and the hook. A double click is a second press.
class IPushControl : public IBitmapControl {
 public:
  IPushControl(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip& bitmap);
  ~IPushControl() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleRelease(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
};

// A line of text in a style, not faded while dimmed. The plug-in rewrites text and style from
// [audio] while the editor paints them, so both live in sequence-locked records:
// writers never wait, and a paint that only meets torn reads is skipped and tried again at the
// next redraw tick. IControl::mTextStyle holds the style given at construction; set later
// styles through SetTextStyle, which is what Paint uses. Both lower the style's point size by
// one, so a display is restyled with the same style it was made with. The text keeps
// kTextMargin pixels from the left and right edges, in a smaller size when it is too wide.
class ITextControl2 : public IControl {
 public:
  static constexpr int kLabelCapacity = 64;  // bytes, with the terminating NUL
  static constexpr int kTextMargin = 3;      // pixels: the box's 1-pixel frame and a gap

  struct LabelText {
    char mText[kLabelCapacity];
  };

  // The style's point size is lowered by one; a null text gives an empty label.
  ITextControl2(IPlugBase* plug, const IRECT& rect, const IText& style, const char* text = nullptr);
  ~ITextControl2() override = default;

  // Sends the bound parameter (-1) to the plug-in's hook, which ignores it.
  void HandlePress(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  // [any, one writer at a time] Stores text (truncated to kLabelCapacity - 1 bytes) when it
  // differs from the current label and marks the control for repaint; returns whether it did.
  bool SetLabelText(const char* text);
  // [any, one writer at a time] Replaces the drawing style, its point size lowered by one.
  void SetTextStyle(const IText& style);
  // [any] Copies the label into out (size bytes, at least 1); false on a torn read, when out
  // holds "".
  bool ReadLabelText(char* out, int size) const;
  // [main] The label as a string; allocates, so not for [audio].
  std::string LabelString() const;
  // [any] The drawing style; false on a torn read.
  bool ReadTextStyle(IText* out) const;

  SeqLockRecord<LabelText> mLabelText;
  SeqLockRecord<IText> mDrawStyle;

 private:
  // What the last paint drew [main], drawn again when a paint meets only torn reads.
  LabelText mPaintedLabel{};
  IText mPaintedStyle;
};
