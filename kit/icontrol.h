#pragma once
// IControl: the base of every editor control. The graphics context owns its controls, paints
// them from first to last on [main] and gives the mouse to the last one hit.
//
// Threads: every operation is [main] unless marked [any]. The engine may push values, hide and
// grey [any], holding only its instance mutex, so the state it writes (value, reset value,
// hidden, dimmed, dirty, repaint request) is atomic; everything else belongs to [main] once the
// control has been added.
#include <atomic>

#include "kit/igraphics_types.h"

class IGraphics;
class IParam;
class IPlugBase;

class IControl {
 public:
  static constexpr int kHintLength = 79;
  static constexpr int kDefaultEntryMaxChars = 7;

  // rect is both the draw and the hit rectangle. A control bound to a parameter (paramIdx 0 or
  // more) takes the parameter's default, normalised, as its reset value; an unbound one starts
  // with reset value -1 (none), which its first TakeValueFromPlug replaces.
  IControl(IPlugBase* plug, const IRECT& rect, int paramIdx = -1,
           const IChannelBlend& blend = IChannelBlend());

  // ---- virtual operations, in this order ----
  virtual ~IControl() = default;
  // Whether (x, y) hits the control: inside mHitRect.
  virtual bool IsHit(int x, int y) const;
  // A press. Default: with the right button (or Command), the value prompt (OpenPrompt).
  virtual void HandlePress(int x, int y, const IMouseMod* mod);
  virtual void HandleRelease(int x, int y, const IMouseMod* mod);
  // dX, dY: movement since the last mouse event, in pixels, y growing downwards.
  virtual void HandleDragMove(int x, int y, int dX, int dY, const IMouseMod* mod);
  // Default: when mResetValue is 0 or more, the value becomes it and is pushed.
  virtual void HandleDoubleClick(int x, int y, const IMouseMod* mod);
  // steps: signed whole wheel steps, positive upwards.
  virtual void HandleWheel(int x, int y, const IMouseMod* mod, int steps);
  // Returns whether the key was consumed; default false.
  virtual bool HandleKey(int x, int y, int key);
  // Only while the graphics context tracks mouse-over.
  virtual void HandleMouseOver(int x, int y, const IMouseMod* mod);
  virtual void HandleMouseOut();
  // Confirmed text of a text entry opened without a parameter. Default: nothing.
  virtual void TakeEnteredText(const char* text);
  // Draws the control; returns false when something could not be drawn. Default: nothing.
  virtual bool Paint(IGraphics* graphics);

  // ---- value ----
  // Holds the value within 0..1 and marks the control for repaint; with push, a bound control
  // sets its parameter from the value (IPlugBase::SetParameterFromGUI: host told, hook called)
  // and the other controls of that parameter take the value.
  void MarkChanged(bool push);
  // [any] A value from the plug-in side: the first call also sets a reset value below 0; when
  // the value differs it is taken and the control marked for repaint, without any push.
  void TakeValueFromPlug(double normalized);
  // A value from the user (typed, picked from a prompt, set by the engine as if by the user):
  // when it differs from the current value it is taken and pushed like an edit.
  void TakeValueFromUser(double normalized);

  // ---- prompts ----
  // The value prompt over the draw rectangle, or over rect. Nothing while mPromptOff is set.
  // For a parameter with value texts (or a choice or on/off parameter) a menu of its values;
  // for an integer or real parameter a text entry prefilled with the value text, whose
  // confirmed text goes to IGraphics::TakeTypedValue; without a parameter a text entry whose
  // text goes to TakeEnteredText.
  void OpenPrompt();
  void OpenPromptAt(const IRECT& rect);

  // ---- visibility ----
  // A hidden control is neither painted nor hit; a dimmed one is painted at opacity 0.25 and
  // takes no press. Both mark the control for repaint when the state changes. [any] for
  // Conceal and Dim, the reads too.
  void Conceal(bool hide);
  void Dim(bool dim);
  bool IsHidden() const { return mHidden; }
  bool IsDimmed() const { return mDimmed; }

  void SetTooltip(const char* text);
  const char* Tooltip() const { return mHintText; }

  // The parameter the control is bound to, or null.
  IParam* BoundParam() const;
  // The graphics context that owns the control (set when it is added), else the plug-in's.
  IGraphics* Graphics() const;

  // ---- repaint state, for the graphics context ----
  bool IsDirty() const { return mDirty.load(std::memory_order_acquire) || mRepaintNext; }
  // Clears the dirty flag and the repaint request; returns whether either was set.
  bool TakeDirty();
  void MarkDirty() { mDirty.store(true, std::memory_order_release); }

  IPlugBase* mOwnerPlug;
  IRECT mDrawRect;
  IRECT mHitRect;
  int mBoundParam;
  RelaxedAtomic<double> mNormValue{0.0};
  RelaxedAtomic<double> mResetValue{-1.0};
  IText mTextStyle;
  // Opacity lowered to 0.25 while the control is dimmed; the kit sets it on [main]
  // before each paint and restores the control's own opacity when the control is undimmed.
  IChannelBlend mBlendSpec;
  RelaxedAtomic<bool> mDimmed{false};
  RelaxedAtomic<bool> mHidden{false};
  bool mDoubleAsPress = false;  // deliver a double click as a press
  bool mPromptOff = true;       // value prompts not allowed
  int mEntryMaxChars = kDefaultEntryMaxChars;
  char mHintText[kHintLength + 1];
  // Paint at the next redraw tick even when nothing marked the control changed.
  RelaxedAtomic<bool> mRepaintNext{false};

 private:
  friend class IGraphics;
  // [main] Brings mBlendSpec in line with mDimmed, before Paint.
  void ApplyDimToBlend();

  IGraphics* mGraphics = nullptr;
  std::atomic<bool> mDirty{true};
  bool mBlendDimmed = false;         // whether mBlendSpec currently carries the dim
  double mUndimmedOpacity = 1.0;     // the control's own opacity while dimmed
};
