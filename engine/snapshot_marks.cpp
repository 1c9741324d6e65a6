// The snapshot selector's filled marks.
#include "editor/switch_controls.h"
#include "engine/mevox.h"
#include "kit/igraphics.h"

void Mevox::SetSnapshotSlotFilled(int k, bool filled) {
  IGraphics* gui = GetGUI();
  // With no editor, or a control of another type at that index, this is null and no mark changes.
  auto* selector =
      dynamic_cast<IRadioButtonsControl_4_Special*>(gui ? gui->GetControl(mSnapshotControl) : nullptr);
  if (selector) selector->SetSlotFilled(k, filled);
}
