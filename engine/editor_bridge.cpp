// The engine's narrow reach into the editor: by parameter (every control bound to it) or
// by the index the layout kept. Where no such control exists yet, a change meant to pass
// through a control is made as that control would make it: set, reported to the host,
// then the parameter hook.
#include "engine/mevox.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"

namespace {
bool HasBoundControl(const IGraphics* gui, int id) {
  if (!gui) return false;
  for (const IControl* control : gui->mControlList)
    if (control && control->mBoundParam == id) return true;
  return false;
}
}  // namespace

void Mevox::PushControlValue(int index, double value) {
  IGraphics* gui = GetGUI();
  if (gui && gui->GetControl(index)) gui->PushValueToControl(index, value);
}

void Mevox::PushParamToControls(int id, double plain) {
  if (IGraphics* gui = GetGUI()) gui->PushParameterToControls(id, plain, false);
}

void Mevox::SetParamThroughControl(int id, int index, double plain) {
  IGraphics* gui = GetGUI();
  IControl* control = gui ? gui->GetControl(index) : nullptr;
  if (control && control->mBoundParam == id) {
    control->MarkChanged(true);
    return;
  }
  if (IParam* param = ParamAt(id)) SetParameterFromGUI(id, param->NormalizeValue(plain));
}

void Mevox::SetParamControlsAsUser(int id, double plain) {
  IParam* param = ParamAt(id);
  if (!param) return;
  const double normalized = param->NormalizeValue(plain);
  IGraphics* gui = GetGUI();
  if (HasBoundControl(gui, id)) {
    // A change made straight through the kit leaves the controls showing the old value;
    // bring them to the parameter first, so "differs" is judged against what is in force.
    gui->PushParameterToControls(id, param->Value(), false);
    gui->SetParameterControlsAsUser(id, normalized, true);
  } else if (normalized != param->GetNormalized()) {
    SetParameterFromGUI(id, normalized);
  }
}

void Mevox::SetEditorTooltips(bool on) {
  IGraphics* gui = GetGUI();
  if (!gui) return;
  gui->mTooltipsOn = on;
  // Switching tooltips off leaves mouse-over tracking as it was.
  if (on) gui->mTrackMouseOver = true;
}

bool Mevox::EditorShift() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->mLastMod.shiftKey;
}

bool Mevox::EditorControl() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->mLastMod.controlKey;
}

bool Mevox::EditorButtonDown() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->mButtonHeld;
}
