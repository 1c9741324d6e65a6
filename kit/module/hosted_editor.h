#pragma once
// The host's reach into an instance's editor: plain mouse events and modal answers translated
// to and from the kit's graphics context. Header-only because the bundle module is built from
// its entry point's source alone, and the tests drive the same code against a kit editor.
//
// Threads: everything [main], as the host's window drives the editor. The kit's mouse handlers
// take the instance mutex themselves where they set a parameter, so nothing here locks.
#include <string>
#include <vector>

#include "kit/igraphics.h"
#include "kit/iplug_base.h"
#include "kit/ipopup_menu.h"
#include "kit/module/hosted_plugin.h"

// What an event carries of the buttons: a press, drag or release holds the button it names; a
// pointer move holds none; a wheel turns with whatever is held.
enum class HostedEventKind { kPointerMove, kButton, kWheel };

// The kit reports Command in rightButton, and a left click with Command with both buttons.
inline IMouseMod KitMouseMod(const HostedMouseMods& mods, HostedEventKind kind) {
  IMouseMod m;
  m.shiftKey = mods.shift;
  m.controlKey = mods.ctrl;
  m.optionKey = mods.alt;
  switch (kind) {
    case HostedEventKind::kButton:
      m.leftButton = !mods.right;
      m.rightButton = mods.right || mods.cmd;
      break;
    case HostedEventKind::kWheel:
      m.rightButton = mods.right || mods.cmd;
      break;
    case HostedEventKind::kPointerMove:
      m.rightButton = mods.cmd;
      break;
  }
  return m;
}

// Submenus are pointers, so a menu could reach itself; the kit gives up at the same depth.
constexpr int kHostedMenuMaxDepth = 16;

inline std::vector<HostedMenuItem> HostedMenuItems(const IPopupMenu& menu, int depth = 0) {
  std::vector<HostedMenuItem> items;
  items.reserve(static_cast<size_t>(menu.NumItems()));
  for (int i = 0; i < menu.NumItems(); ++i) {
    const IPopupMenuItem* kitItem = menu.ItemAt(i);
    HostedMenuItem item;
    item.text = kitItem->Text();
    item.flags = kitItem->Flags();
    item.opensSubmenu = kitItem->Submenu() != nullptr;
    if (item.opensSubmenu && depth + 1 < kHostedMenuMaxDepth)
      item.submenu = HostedMenuItems(*kitItem->Submenu(), depth + 1);
    items.push_back(std::move(item));
  }
  return items;
}

// Once a delegate is set the graphics context's responders point at this object: it must live
// as long as the context does.
class HostedEditor {
 public:
  // graphics may be null: an instance without an editor, on which every call does nothing.
  explicit HostedEditor(IGraphics* graphics) : mGraphics(graphics) {}
  HostedEditor(const HostedEditor&) = delete;
  HostedEditor& operator=(const HostedEditor&) = delete;

  bool Size(int* width, int* height) const {
    if (!mGraphics) return false;
    *width = mGraphics->Width();
    *height = mGraphics->Height();
    return true;
  }

  void MouseOver(int x, int y, const HostedMouseMods& mods) {
    if (mGraphics) mGraphics->OnMouseOver(x, y, KitMouseMod(mods, HostedEventKind::kPointerMove));
  }
  void MouseDown(int x, int y, const HostedMouseMods& mods) {
    if (mGraphics) mGraphics->OnMouseDown(x, y, KitMouseMod(mods, HostedEventKind::kButton));
  }
  void MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& mods) {
    if (mGraphics)
      mGraphics->OnMouseDrag(x, y, dX, dY, KitMouseMod(mods, HostedEventKind::kButton));
  }
  void MouseUp(int x, int y, const HostedMouseMods& mods) {
    if (mGraphics) mGraphics->OnMouseUp(x, y, KitMouseMod(mods, HostedEventKind::kButton));
  }
  void MouseDoubleClick(int x, int y, const HostedMouseMods& mods) {
    if (mGraphics) mGraphics->OnMouseDblClick(x, y, KitMouseMod(mods, HostedEventKind::kButton));
  }
  void MouseWheel(int x, int y, int steps, const HostedMouseMods& mods) {
    if (mGraphics) mGraphics->OnMouseWheel(x, y, KitMouseMod(mods, HostedEventKind::kWheel), steps);
  }

  // The graphics context keeps the button down and the keys while the press handler runs,
  // which counts as its own mouse event.
  void PressAction(IPlugBase* plug, int id, const HostedMouseMods& mods) {
    const IGraphics::MouseEventScope scope(mGraphics);
    if (mGraphics) {
      mGraphics->mLastMod = KitMouseMod(mods, HostedEventKind::kButton);
      mGraphics->mButtonHeld = true;
    }
    if (plug) plug->OnParameterChange(id);
    if (mGraphics) mGraphics->mButtonHeld = false;
  }

  void Tick() {
    if (mGraphics) mGraphics->Tick();
  }

  bool Png(std::vector<unsigned char>* png) {
    if (!mGraphics) return false;
    mGraphics->PaintAll();
    return mGraphics->EncodePng(png);
  }

  std::string Tooltip() const {
    const char* text = mGraphics ? mGraphics->CurrentTooltip() : nullptr;
    return text ? text : "";
  }

  void SetDelegate(HostedEditorDelegate* delegate) {
    mDelegate = delegate;
    if (!mGraphics) return;
    if (!delegate) {
      mGraphics->mPopupResponder = nullptr;
      mGraphics->mTextEntryResponder = nullptr;
      mGraphics->mOpenUrlResponder = nullptr;
      mGraphics->mAlertResponder = nullptr;
      return;
    }
    // The responders read mDelegate when they run, so a later SetDelegate takes effect at once.
    mGraphics->mPopupResponder = [this](const IPopupMenu& menu, const IRECT&) {
      return mDelegate ? mDelegate->AnswerMenu(HostedMenuItems(menu)) : std::vector<int>();
    };
    mGraphics->mTextEntryResponder = [this](const ITextEntryRequest& request, std::string* text) {
      HostedTextEntry entry;
      entry.initialText = request.initialText;
      entry.maxChars = request.maxChars;
      return mDelegate && mDelegate->AnswerTextEntry(entry, text);
    };
    mGraphics->mOpenUrlResponder = [this](const char* address) {
      return mDelegate && mDelegate->OpenAddress(address ? address : "");
    };
    // The host sees the alert; it is answered with its affirmative button.
    mGraphics->mAlertResponder = [this](const char* text, const char* caption, int kind) {
      if (mDelegate) mDelegate->ShowAlert(text ? text : "", caption ? caption : "");
      return kind == kAlertYesNo || kind == kAlertYesNoCancel ? kAnswerYes : kAnswerOK;
    };
  }

 private:
  IGraphics* mGraphics;
  HostedEditorDelegate* mDelegate = nullptr;
};
