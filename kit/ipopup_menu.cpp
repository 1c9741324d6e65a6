/*
 * Builds, copies and searches a menu whose items are separate heap objects owned by its vector.
 * ItemAt answers null for an index outside the list, which SetItemCheck and IsItemChecked rely on
 * to ignore one. Pointers returned by the Add calls survive later insertions, but not
 * RemoveAllItems or an assignment to the menu.
 */
#include "kit/ipopup_menu.h"

#include <cstring>

IPopupMenu::IPopupMenu(const IPopupMenu& other) : mPickedIndex(other.mPickedIndex) {
  mItems.reserve(other.mItems.size());
  // Each item is duplicated, but its submenu pointer is copied as is, so both menus open the same
  // submenu object.
  for (const auto& item : other.mItems) mItems.push_back(std::make_unique<IPopupMenuItem>(*item));
}

IPopupMenu& IPopupMenu::operator=(const IPopupMenu& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this menu unchanged; the old items are freed
    // with copy.
    IPopupMenu copy(other);
    mItems.swap(copy.mItems);
    mPickedIndex = other.mPickedIndex;
  }
  return *this;
}

IPopupMenuItem* IPopupMenu::AddTextItem(const char* text, int index, int flags) {
  auto item = std::make_unique<IPopupMenuItem>(text, flags, nullptr);
  IPopupMenuItem* raw = item.get();
  if (index < 0 || index >= NumItems())
    mItems.push_back(std::move(item));
  else
    mItems.insert(mItems.begin() + index, std::move(item));
  return raw;
}

IPopupMenuItem* IPopupMenu::AddSubmenuItem(const char* text, IPopupMenu* submenu, int flags) {
  mItems.push_back(std::make_unique<IPopupMenuItem>(text, flags, submenu));
  return mItems.back().get();
}

void IPopupMenu::SetItemCheck(int index, bool checked) {
  if (IPopupMenuItem* item = ItemAt(index)) item->SetChecked(checked);
}

// An index outside the list, such as -1, clears every mark.
void IPopupMenu::CheckOnly(int index) {
  for (int i = 0; i < NumItems(); ++i) mItems[static_cast<size_t>(i)]->SetChecked(i == index);
}

void IPopupMenu::RemoveAllItems() {
  mItems.clear();
  mPickedIndex = -1;
}

IPopupMenuItem* IPopupMenu::ItemAt(int index) {
  return index >= 0 && index < NumItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

const IPopupMenuItem* IPopupMenu::ItemAt(int index) const {
  return index >= 0 && index < NumItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

int IPopupMenu::FindItemIndex(const char* text) const {
  if (!text) return -1;
  for (int i = 0; i < NumItems(); ++i)
    if (std::strcmp(mItems[static_cast<size_t>(i)]->Text(), text) == 0) return i;
  return -1;
}

bool IPopupMenu::IsItemChecked(int index) const {
  const IPopupMenuItem* item = ItemAt(index);
  return item && item->IsChecked();
}
