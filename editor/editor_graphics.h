#pragma once
// The program's graphics context: the kit's, plus the editor's refresh thread and the typed
// number reading of its value prompts.
#include "editor/editor_refresh_thread.h"
#include "kit/igraphics.h"

class EditorGraphics : public IGraphicsMac {
 public:
  // [main] The kit's context, then last the refresh thread, which from then on calls
  // owner->OnPeriodicIdle.
  EditorGraphics(IPlugBase* owner, int width, int height, int fps);
  // [main] Stops the refresh thread first, then the kit deletes the controls.
  ~EditorGraphics() override;

  // [main] Reads the text with ParseTypedNumber (SetValueFromTypedText).
  void TakeTypedValue(IControl* control, IParam* param, const char* text) override;

  // [main] Joins the refresh thread; an owner stops it before the state it reads goes away.
  void StopRefreshThread() { mRefreshThread.Stop(); }

  EditorRefreshThread mRefreshThread;
};
