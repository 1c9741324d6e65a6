// Until the editor's link-channel menu exists there is no role to hand it.
#include "engine/mevox.h"

void SetChannelMenuRole(IMyPopupMenuChannel* menu, int role) {
  (void)menu;
  (void)role;
}
