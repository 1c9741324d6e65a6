/*
 * Implements the default behaviour of an editor control: its value, its repaint flags and its link
 * to a parameter. User edits end in MarkChanged(true), which sets the parameter and then has the
 * graphics context update the peers; those take the value through TakeValueFromPlug, which does
 * not push, so the update cannot circle back.
 */
#include "kit/icontrol.h"

#include <algorithm>
#include <cstring>

#include "kit/igraphics.h"
#include "kit/iplug_base.h"

IControl::IControl(IPlugBase* plug, const IRECT& rect, int paramIdx, const IChannelBlend& blend)
    : mOwnerPlug(plug), mDrawRect(rect), mHitRect(rect), mBoundParam(paramIdx), mBlendSpec(blend) {
  mHintText[0] = '\0';
  if (const IParam* param = BoundParam()) mResetValue = param->NormalizeValue(param->mDefault);
}

bool IControl::IsHit(int x, int y) const { return mHitRect.Contains(x, y); }

void IControl::HandlePress(int x, int y, const IMouseMod* mod) {
  (void)x;
  (void)y;
  if (mod && mod->rightButton) OpenPrompt();
}

void IControl::HandleRelease(int, int, const IMouseMod*) {}

void IControl::HandleDragMove(int, int, int, int, const IMouseMod*) {}

void IControl::HandleDoubleClick(int, int, const IMouseMod*) {
  const double reset = mResetValue;
  if (reset >= 0.0) {
    mNormValue = reset;
    MarkChanged(true);
  }
}

void IControl::HandleWheel(int, int, const IMouseMod*, int) {}

bool IControl::HandleKey(int, int, int) { return false; }

void IControl::HandleMouseOver(int, int, const IMouseMod*) {}

void IControl::HandleMouseOut() {}

void IControl::TakeEnteredText(const char*) {}

bool IControl::Paint(IGraphics*) { return true; }

void IControl::MarkChanged(bool push) {
  // Clamping comes before the push, so subclasses may add a drag step to mNormValue unchecked:
  // 1.03 is stored and sent as 1.0.
  mNormValue = std::clamp(mNormValue.Load(), 0.0, 1.0);
  MarkDirty();
  if (push && mBoundParam >= 0 && mOwnerPlug) {
    mOwnerPlug->SetParameterFromGUI(mBoundParam, mNormValue);
    if (IGraphics* graphics = Graphics()) graphics->UpdatePeers(this);
  }
}

void IControl::TakeValueFromPlug(double normalized) {
  if (mResetValue < 0.0) mResetValue = normalized;
  if (mNormValue != normalized) {
    mNormValue = normalized;
    MarkChanged(false);
  }
}

void IControl::TakeValueFromUser(double normalized) {
  if (mNormValue != normalized) {
    mNormValue = normalized;
    MarkChanged(true);
  }
}

void IControl::OpenPrompt() { OpenPromptAt(mDrawRect); }

void IControl::OpenPromptAt(const IRECT& rect) {
  if (mPromptOff) return;
  if (IGraphics* graphics = Graphics()) graphics->PromptForControl(this, rect);
}

void IControl::Conceal(bool hide) {
  if (mHidden != hide) {
    mHidden = hide;
    MarkDirty();
  }
}

void IControl::Dim(bool dim) {
  if (mDimmed != dim) {
    mDimmed = dim;
    MarkDirty();
  }
}

void IControl::SetTooltip(const char* text) {
  std::memset(mHintText, 0, sizeof(mHintText));
  // Copies at most 79 of the buffer's 80 bytes; the last one stays zero from the memset and ends a
  // longer text.
  if (text) std::strncpy(mHintText, text, kHintLength);
}

IParam* IControl::BoundParam() const {
  return mOwnerPlug && mBoundParam >= 0 ? mOwnerPlug->ParamAt(mBoundParam) : nullptr;
}

IGraphics* IControl::Graphics() const {
  if (mGraphics) return mGraphics;
  return mOwnerPlug ? mOwnerPlug->GetGUI() : nullptr;
}

bool IControl::TakeDirty() {
  // Reading and clearing in one step means a MarkDirty from another thread is either reported now
  // or kept for the next call.
  const bool dirty = mDirty.exchange(false, std::memory_order_acq_rel);
  const bool repaint = mRepaintNext.Load();
  if (repaint) mRepaintNext = false;
  return dirty || repaint;
}

void IControl::ApplyDimToBlend() {
  const bool dim = mDimmed;
  // Acts only on a change. Run again while dimmed, it would save 0.25 as the control's own
  // opacity; as it is, 0.8 becomes 0.25 and later returns to 0.8.
  if (dim == mBlendDimmed) return;
  if (dim) {
    mUndimmedOpacity = mBlendSpec.mOpacity;
    mBlendSpec.mOpacity = IGraphics::kDimmedOpacity;
  } else {
    mBlendSpec.mOpacity = mUndimmedOpacity;
  }
  mBlendDimmed = dim;
}
