/*
 * Ties the refresh thread's life to that of the graphics context and hands typed prompt text to
 * SetValueFromTypedText.
 */
#include "editor/editor_graphics.h"

#include "editor/typed_value_entry.h"

EditorGraphics::EditorGraphics(IPlugBase* owner, int width, int height, int fps)
    : IGraphicsMac(owner, width, height, fps) {
  mRefreshThread.Start(this);
}

EditorGraphics::~EditorGraphics() { mRefreshThread.Stop(); }

void EditorGraphics::TakeTypedValue(IControl* control, IParam* param, const char* text) {
  SetValueFromTypedText(this, control, param, text);
}
