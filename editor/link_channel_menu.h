#pragma once
// The control of the Link parameter: shows the channel ("OFF" for 0), drops down a menu of all
// channels on a left click, opens a text prompt for the channel number on a right click (or
// Command), and moves the channel with the wheel.
//
// Every menu entry tells whether the channel has a sender and a receiver ("%d (S R)"); the
// channels that already hold an instance of the editor's own role are disabled, the current
// one is checked, and channels 21 to 256 sit in twelve groups of twenty (the last of 16).
//
// Threads: every operation is [main], except that the occupancy flags and mOwnRole are
// rewritten [any] by the plug-in's refresh thread every 10 ms, with no lock held; the menu reads
// each as a whole value and may be one refresh old.
#include <array>
#include <atomic>

#include "kit/ibitmap.h"
#include "kit/icontrol.h"
#include "kit/ipopup_menu.h"
#include "kit/wdl_string.h"

class IMyPopupMenuChannel : public IControl {
 public:
  static constexpr int kGroupCount = 12;
  static constexpr int kRootChannels = 20;  // channels 1..20 sit in the root menu
  static constexpr int kGroupSize = 20;
  static constexpr int kHighestChannel = 256;

  // Sized to one frame of strip at (x, y), which draws nothing. The flag arrays (flagCount
  // entries, indexed by channel) belong to the plug-in and must outlive the control.
  IMyPopupMenuChannel(IPlugBase* plug, int x, int y, int paramIdx, const IBitmapStrip* strip,
                      const IText* style, const std::atomic<bool>* senderFlags,
                      const std::atomic<bool>* receiverFlags, int flagCount);
  ~IMyPopupMenuChannel() override = default;

  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleWheel(int x, int y, const IMouseMod* mod, int steps) override;
  bool HandleKey(int x, int y, int key) override;
  bool Paint(IGraphics* graphics) override;

  // Builds the menu from the flags as they are now, runs it and takes the pick into the
  // control's value; a dismissed menu leaves the value alone. Called by HandlePress.
  void BuildChannelMenu();

  // The text Paint shows: "OFF" for channel 0, else the parameter's value text (the number).
  void FormatDisplayText(WDL_String* out) const;

  // The group (1..12) that holds channel (21..256), and its title.
  static int GroupOfChannel(int channel);
  static const char* GroupTitle(int group);

  int mChannelParam;
  std::array<IPopupMenu, 1 + kGroupCount> mMenus;  // [0] the root, [1..12] the groups
  IRECT mPromptRect;
  const std::atomic<bool>* mSenderFlags;
  const std::atomic<bool>* mReceiverFlags;
  int mFlagCount;
  // LinkRole of the instance that owns the editor: 0 sender (until the first refresh), 1
  // receiver. Written by the refresh thread, read by the menu.
  std::atomic<int> mOwnRole{0};

 private:
  bool FlagAt(const std::atomic<bool>* flags, int channel) const;
};
