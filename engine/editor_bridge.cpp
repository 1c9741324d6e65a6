// The engine's narrow reach into the editor: by parameter (every control bound to it) or
// by the index the layout kept. Where no such control exists yet, a change meant to pass
// through a control is made as that control would make it: set, reported to the host,
// then the parameter hook. The editor's own controls are reached through their headers here
// and nowhere else in the engine.
#include <iterator>

#include "editor/click_controls.h"
#include "editor/editor_graphics.h"
#include "editor/link_channel_menu.h"
#include "editor/switch_controls.h"
#include "engine/mevox.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"

namespace {
// The control at index when it is a Control, else null (also without an editor).
template <class Control>
Control* EditorControlAt(const IPlugBase& plug, int index) {
  IGraphics* gui = plug.GetGUI();
  return dynamic_cast<Control*>(gui ? gui->GetControl(index) : nullptr);
}
}  // namespace

void Mevox::StopEditorRefresh() {
  if (auto* graphics = dynamic_cast<EditorGraphics*>(GetGUI())) graphics->StopRefreshThread();
}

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
  if (gui && gui->HasControlOfParameter(id)) {
    // A change made straight through the kit leaves the controls showing the old value;
    // bring them to the parameter first, so "differs" is judged against what is in force.
    gui->PushParameterToControls(id, param->Value(), false);
    gui->SetParameterControlsAsUser(id, normalized, true);
  } else if (normalized != param->GetNormalized()) {
    SetParameterFromGUI(id, normalized);
  }
}

void Mevox::HideControl(int index, bool hide) {
  if (IGraphics* gui = GetGUI()) gui->HideControl(index, hide);
}

void Mevox::HideParamControls(int id, bool hide) {
  if (IGraphics* gui = GetGUI()) gui->HideControlsOfParameter(id, hide);
}

void Mevox::GreyControl(int index, bool grey) {
  if (IGraphics* gui = GetGUI()) gui->GreyControl(index, grey);
}

void Mevox::GreyParamControls(int id, bool grey) {
  if (IGraphics* gui = GetGUI()) gui->GreyControlsOfParameter(id, grey);
}

void Mevox::RepaintControl(int index) {
  IGraphics* gui = GetGUI();
  if (IControl* control = gui ? gui->GetControl(index) : nullptr) control->MarkChanged(false);
}

void Mevox::SetSnapshotSlotFilled(int k, bool filled) {
  auto* selector = EditorControlAt<IRadioButtonsControl_4_Special>(*this, mSnapshotControl);
  if (selector) selector->SetSlotFilled(k, filled);
}

void Mevox::SetDisplayStyle(int slot, const IText& style) {
  if (slot < 0 || slot >= static_cast<int>(std::size(mDisplayControls))) return;
  auto* display = EditorControlAt<ITextControl2>(*this, mDisplayControls[slot]);
  if (display) display->SetTextStyle(style);
}

void Mevox::WriteDisplayText(int slot, const char* text) {
  if (slot < 0 || slot >= static_cast<int>(std::size(mDisplayControls))) return;
  auto* display = EditorControlAt<ITextControl2>(*this, mDisplayControls[slot]);
  // An equal text leaves the display untouched, so a steady reading causes no repaint.
  if (display) display->SetLabelText(text);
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

bool Mevox::EditorShiftEdit() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->InOwnMouseEvent() && gui->mLastMod.shiftKey;
}

bool Mevox::EditorControl() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->mLastMod.controlKey;
}

bool Mevox::EditorButtonDown() const {
  const IGraphics* gui = GetGUI();
  return gui && gui->mButtonHeld;
}

// The refresh thread hands the instance's role to its link-channel menu, which the main thread
// reads while building the menu.
void SetChannelMenuRole(IMyPopupMenuChannel* menu, int role) {
  if (menu) menu->mOwnRole.store(role, std::memory_order_relaxed);
}
