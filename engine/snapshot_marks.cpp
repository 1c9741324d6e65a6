// The snapshot selector's filled marks; the selector comes with the editor controls.
#include "engine/mevox.h"

void Mevox::SetSnapshotSlotFilled(int k, bool filled) {
  (void)k;
  (void)filled;
}
