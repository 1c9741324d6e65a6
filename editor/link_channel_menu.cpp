/*
 * Turns a left press into a channel by a round trip: BuildChannelMenu spreads the channels over a
 * root menu and its groups, runs the root, and maps the picked menu and index back to a channel.
 * It only stores the normalised result in mNormValue; HandlePress then passes it on with
 * MarkChanged. Filling and reading back rest on the same layout constants, so they must change
 * together.
 */
#include "editor/link_channel_menu.h"

#include <algorithm>
#include <cstdio>

#include "editor/control_helpers.h"
#include "kit/igraphics.h"
#include "kit/iparam.h"
#include "kit/iplug_base.h"
#include "editor/value_controls.h"
#include "kit/kit_controls.h"

namespace {
const char* const kGroupTitles[IMyPopupMenuChannel::kGroupCount] = {
    "21-40",   "41-60",   "61-80",   "81-100",  "101-120", "121-140",
    "141-160", "161-180", "181-200", "201-220", "221-240", "241-256"};
}  // namespace

IMyPopupMenuChannel::IMyPopupMenuChannel(IPlugBase* plug, int x, int y, int paramIdx,
                                         const IBitmapStrip* strip, const IText* style,
                                         const std::atomic<bool>* senderFlags,
                                         const std::atomic<bool>* receiverFlags, int flagCount)
    : IControl(plug, IRECT(), paramIdx, kPlainBlend),
      mChannelParam(paramIdx),
      mSenderFlags(senderFlags),
      mReceiverFlags(receiverFlags),
      mFlagCount(flagCount) {
  // Without a strip the control has no extent, just an empty rectangle at (x, y).
  const IRECT rect = strip ? FrameRectAt(*strip, x, y) : IRECT(x, y, x, y);
  mHitRect = rect;
  mDrawRect = rect;
  mPromptRect = rect;
  if (style) mTextStyle = *style;
  mPromptOff = false;
  mEntryMaxChars = 8;
}

// Integer division: 21 and 40 both give 1, 41 gives 2 and 256 gives 12. Channels 1 to 20 give 0,
// the root's place in mMenus.
int IMyPopupMenuChannel::GroupOfChannel(int channel) { return (channel - 1) / kGroupSize; }

const char* IMyPopupMenuChannel::GroupTitle(int group) {
  return group >= 1 && group <= kGroupCount ? kGroupTitles[group - 1] : "";
}

// A null array or a channel outside it reads as unoccupied. Relaxed order is enough because each
// flag is used alone, with no other data depending on it.
bool IMyPopupMenuChannel::FlagAt(const std::atomic<bool>* flags, int channel) const {
  return flags && channel >= 0 && channel < mFlagCount &&
         flags[channel].load(std::memory_order_relaxed);
}

void IMyPopupMenuChannel::HandlePress(int, int, const IMouseMod* mod) {
  // The right button is tested first, so a press with both buttons opens the prompt and no menu.
  if (mod && mod->rightButton) {
    OpenPromptAt(mPromptRect);
    return;
  }
  if (mod && mod->leftButton) BuildChannelMenu();
  mRepaintNext = true;
  MarkChanged(true);
  // Cleared last: the menu helper leaves the flag set so that MarkChanged above runs as part of a
  // click.
  if (IGraphics* graphics = Graphics()) graphics->mButtonHeld = false;
}

void IMyPopupMenuChannel::BuildChannelMenu() {
  IGraphics* graphics = Graphics();
  const IParam* param = BoundParam();
  if (!graphics || !param) return;
  for (IPopupMenu& menu : mMenus) menu.RemoveAllItems();
  IPopupMenu& root = mMenus[0];

  // Never offer a channel the groups or the flag arrays do not cover.
  const int highest = std::min({static_cast<int>(param->mMaximum), kHighestChannel, mFlagCount - 1});
  const int current = param->Int();
  const int role = mOwnRole.load(std::memory_order_relaxed);
  int checkedGroup = 0;

  for (int i = 0; i <= highest; ++i) {
    if (i == 0) {
      root.AddTextItem("OFF");
      if (current == 0) root.CheckOnly(0);
      continue;
    }
    const bool hasSender = FlagAt(mSenderFlags, i);
    const bool hasReceiver = FlagAt(mReceiverFlags, i);
    const char* marks = hasSender ? (hasReceiver ? " (S R)" : " (S)") : (hasReceiver ? " (R)" : "");
    char text[24];
    std::snprintf(text, sizeof text, "%d%s", i, marks);
    // Only the editor's own role blocks a channel: a sender (role 0) can pick one marked "(R)",
    // but not one marked "(S)" or "(S R)".
    const bool ownRoleThere = role == 0 ? hasSender : hasReceiver;
    const int flags = ownRoleThere ? IPopupMenuItem::ItemDisabled : IPopupMenuItem::kNoFlags;
    if (i <= kRootChannels) {
      root.AddTextItem(text, -1, flags);
      // OFF holds index 0, so in the root an item's index equals its channel.
      if (i == current) root.CheckOnly(i);
    } else {
      const int group = GroupOfChannel(i);
      IPopupMenu& menu = mMenus[static_cast<size_t>(group)];
      menu.AddTextItem(text, -1, flags);
      if (i == current) {
        menu.CheckOnly(menu.NumItems() - 1);
        checkedGroup = group;
      }
    }
  }
  for (int group = 1; group <= kGroupCount; ++group)
    root.AddSubmenuItem(GroupTitle(group), &mMenus[static_cast<size_t>(group)]);
  // Groups follow OFF and the twenty root channels, so group 1 sits at root index 21 and group 12
  // at 32. A checked group implies that all twenty root channels were added.
  if (checkedGroup > 0) root.SetItemCheck(kRootChannels + checkedGroup, true);

  IPopupMenu* result = RunPopupMenuAsLeftClick(graphics, &root, mDrawRect);

  int channel = -1;
  if (result == &root) {
    channel = root.mPickedIndex;
  } else {
    // Group g starts at channel 1 + 20 * g: index 2 in group 3 is 1 + 60 + 2 = 63, which
    // GroupOfChannel maps back to 3.
    for (int group = 1; group <= kGroupCount && channel < 0; ++group)
      if (result == &mMenus[static_cast<size_t>(group)])
        channel = 1 + kGroupSize * group + result->mPickedIndex;
  }
  if (channel < 0) return;  // dismissed
  mNormValue = param->NormalizeValue(channel);
}

void IMyPopupMenuChannel::HandleWheel(int, int, const IMouseMod* mod, int steps) {
  WheelInNormalizedSteps(*this, mod, steps);
}

bool IMyPopupMenuChannel::HandleKey(int, int, int) { return false; }

void IMyPopupMenuChannel::FormatDisplayText(WDL_String* out) const {
  const IParam* param = BoundParam();
  if (!out) return;
  // The parameter's channel, not the control's unrounded value.
  if (!param) out->Set("");
  else if (param->Int() == 0) out->Set("OFF");
  else param->FormatForHost(*out);
}

bool IMyPopupMenuChannel::Paint(IGraphics* graphics) {
  WDL_String text;
  FormatDisplayText(&text);
  if (text.GetLength() == 0) return true;
  // Works on a copy, so halving the alpha while dimmed does not add up over repaints.
  IText style = mTextStyle;
  if (IsDimmed()) style.mTextColor.alpha /= 2;
  return graphics->DrawTextStyled(style, text.Get(), mDrawRect, false);
}
