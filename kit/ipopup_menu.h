#pragma once
// A popup menu: a list of items, each a text with flags, or a title that opens a submenu.
// Submenus are not owned: the menu only points at them. IGraphics::RunPopupMenu shows it.
//
// Threads: a menu is a plain value, built and read on [main].
#include <memory>
#include <string>
#include <vector>

class IPopupMenu;

class IPopupMenuItem {
 public:
  enum Flags {
    kNoFlags = 0,
    ItemDisabled = 1,   // shown, cannot be picked
    ItemHeading = 2,    // shown as a heading; it can be picked
    ItemChecked = 4,    // carries a check mark
    ItemSeparator = 8,  // a separator line; cannot be picked
  };

  IPopupMenuItem(const char* text, int flags, IPopupMenu* submenu)
      : mText(text ? text : ""), mFlags(flags), mSubmenu(submenu) {}

  const char* Text() const { return mText.c_str(); }
  void SetText(const char* text) { mText = text ? text : ""; }
  int Flags() const { return mFlags; }
  bool IsChecked() const { return (mFlags & ItemChecked) != 0; }
  bool IsDisabled() const { return (mFlags & ItemDisabled) != 0; }
  bool IsHeading() const { return (mFlags & ItemHeading) != 0; }
  bool IsSeparator() const { return (mFlags & ItemSeparator) != 0; }
  // Whether a pick of this item counts as a pick: not disabled, not a separator, not a title
  // that opens a submenu.
  bool IsPickable() const { return !IsDisabled() && !IsSeparator() && !mSubmenu; }
  void SetChecked(bool checked) { SetFlag(ItemChecked, checked); }
  void SetDisabled(bool disabled) { SetFlag(ItemDisabled, disabled); }
  IPopupMenu* Submenu() const { return mSubmenu; }

 private:
  void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

  std::string mText;
  int mFlags;
  IPopupMenu* mSubmenu;
};

class IPopupMenu {
 public:
  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu& other);
  IPopupMenu& operator=(const IPopupMenu& other);

  // Inserts an item before index, or appends it when index is -1 (or out of range); returns it.
  IPopupMenuItem* AddTextItem(const char* text, int index = -1, int flags = IPopupMenuItem::kNoFlags);
  // Appends a title that opens submenu (not owned).
  IPopupMenuItem* AddSubmenuItem(const char* text, IPopupMenu* submenu,
                                 int flags = IPopupMenuItem::kNoFlags);
  // Sets or clears the check mark of one item; out-of-range indices are ignored.
  void SetItemCheck(int index, bool checked);
  // Checks item index and clears the mark of every other item of this menu.
  void CheckOnly(int index);
  // Deletes the items (not the submenus they point at) and forgets the pick.
  void RemoveAllItems();

  int NumItems() const { return static_cast<int>(mItems.size()); }
  IPopupMenuItem* ItemAt(int index);
  const IPopupMenuItem* ItemAt(int index) const;
  // Index of the first item with exactly this text, else -1.
  int FindItemIndex(const char* text) const;
  bool IsItemChecked(int index) const;

  // The item picked when the menu was last run; -1 before any pick.
  int mPickedIndex = -1;

 private:
  std::vector<std::unique_ptr<IPopupMenuItem>> mItems;
};
