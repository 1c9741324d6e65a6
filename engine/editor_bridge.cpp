// The engine's narrow reach into the editor. Until the layout makes the controls, pushes
// go nowhere, and changes meant to pass through a control are made as that control would.
#include "engine/mevox.h"
#include "kit/igraphics.h"

void Mevox::PushControlValue(int index, double value) {
  (void)index;
  (void)value;
}

void Mevox::PushParamToControls(int id, double plain) {
  (void)id;
  (void)plain;
}

void Mevox::SetParamThroughControl(int id, int index, double plain) {
  (void)index;
  if (IParam* param = ParamAt(id)) SetParameterFromGUI(id, param->NormalizeValue(plain));
}

void Mevox::SetParamControlsAsUser(int id, double plain) {
  IParam* param = ParamAt(id);
  if (!param) return;
  const double normalized = param->NormalizeValue(plain);
  if (normalized != param->GetNormalized()) SetParameterFromGUI(id, normalized);
}

void Mevox::SetSnapshotSlotFilled(int k, bool filled) {
  (void)k;
  (void)filled;
}

void Mevox::SetEditorTooltips(bool on) { (void)on; }

bool Mevox::EditorShift() const { return false; }
bool Mevox::EditorControl() const { return false; }
bool Mevox::EditorButtonDown() const { return false; }

void Mevox::GrayControlsDuringMeasurement(bool measuring) { (void)measuring; }

void Mevox::UpdateControlsForMode() {}
