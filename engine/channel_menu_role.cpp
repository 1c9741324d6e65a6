// The refresh thread hands the instance's role to its link-channel menu, which the main thread
// reads while building the menu.
#include "editor/link_channel_menu.h"
#include "engine/mevox.h"

void SetChannelMenuRole(IMyPopupMenuChannel* menu, int role) {
  if (menu) menu->mOwnRole.store(role, std::memory_order_relaxed);
}
