#pragma once
// What the host application sees of a loaded bundle: a narrow, plug-in-agnostic interface
// reached through the bundle's one exported entry point. Host and bundle are built by the
// same compiler, so plain virtual interfaces cross the module boundary.
#include <string>
#include <utility>
#include <vector>

#include "kit/host_controls.h"

// The keys and buttons of one mouse event. A plain click has none of them set; Command is a
// left click with Command held, right a click of the right button.
struct HostedMouseMods {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool cmd = false;
  bool right = false;
};

// Item flags of a popup menu, bit for bit the kit's.
enum HostedMenuItemFlags {
  kHostedItemDisabled = 1,   // shown, cannot be picked
  kHostedItemHeading = 2,    // shown as a heading; it can be picked
  kHostedItemChecked = 4,    // carries a check mark
  kHostedItemSeparator = 8,  // a separator line; cannot be picked
};

// One item of a popup menu as the editor shows it; the index of an item is its place in its
// menu, separators and headings included.
struct HostedMenuItem {
  std::string text;
  int flags = 0;
  bool opensSubmenu = false;            // a title: picking it opens submenu, it is no pick itself
  std::vector<HostedMenuItem> submenu;  // the submenu's items, when opensSubmenu is set
};

// A text entry the editor opens, for the host to confirm or cancel.
struct HostedTextEntry {
  std::string initialText;
  int maxChars = 0;  // 0: no limit; the editor drops what does not fit
};

// What the host answers when an editor shows something modal. Every call is [main], made from
// inside the mouse event that opened it.
class HostedEditorDelegate {
 public:
  virtual ~HostedEditorDelegate() = default;
  // The path of item indices from the root menu to the pick (one index for an item of the
  // root, two for an item of a submenu of the root, ...); empty dismisses the menu.
  virtual std::vector<int> AnswerMenu(const std::vector<HostedMenuItem>& menu) = 0;
  // True with the text to confirm the entry with; false cancels it.
  virtual bool AnswerTextEntry(const HostedTextEntry& entry, std::string* text) = 0;
  // The editor asks to open a web address or a file; returns whether it was opened.
  virtual bool OpenAddress(const std::string& address) = 0;
  // The editor shows an alert; it is dismissed with its affirmative button when this returns.
  virtual void ShowAlert(const std::string& text, const std::string& caption) {
    (void)text;
    (void)caption;
  }
};

// The most frames a plug-in processes as one block; it takes a longer render in parts. A pair
// of instances passes one block at a time from the Sender to the Receiver, so a host renders
// a longer block in parts of at most this many frames, each part through every track before
// the next.
constexpr int kHostedMaxBlockFrames = 8192;

class HostedInstance {
 public:
  virtual ~HostedInstance() = default;

  // Set-up in the host's order; calling it again is a stream format change.
  virtual void SetUp(int blockFrames, int numInputs, int numOutputs, double rateHz) = 0;
  // inputs and outputs may be the same memory. A render longer than kHostedMaxBlockFrames
  // is processed in consecutive parts.
  virtual void Render(const float* const* inputs, float* const* outputs, int frames) = 0;
  // kHostedBypassControl or a parameter's control (kHostedFirstParamControl + its index, the
  // value in plain units).
  virtual bool SetControl(int hostControl, double plainValue) = 0;
  virtual void SetBypass(bool on) = 0;

  // An action id sent exactly as an editor action control sends it: inside a press of the
  // left button with the keys of mods, so the actions that act only while a button is held
  // act; the editor then sees the release.
  virtual void SendAction(int id, const HostedMouseMods& mods) = 0;
  // The receiver's levels in dB and its latency in samples.
  struct Levels {
    double preDb = 0.0, postDb = 0.0, gainDiffDb = 0.0;
    int latency = 0;
  };
  virtual Levels ReadLevels() = 0;

  virtual int NumParams() const = 0;
  virtual std::string ParamName(int index) const = 0;
  virtual double ParamValue(int index) const = 0;
  virtual std::string ParamHostText(int index) const = 0;

  // ---- the editor, as the host's window drives it; every call [main] ----
  // The editor's size in pixels; false (and nothing else below does anything) without one.
  virtual bool EditorSize(int* width, int* height) const = 0;
  // The pointer moved to (x, y) with no button down.
  virtual void MouseOver(int x, int y, const HostedMouseMods& mods) = 0;
  virtual void MouseDown(int x, int y, const HostedMouseMods& mods) = 0;
  // dX, dY: movement since the last event, y growing downwards.
  virtual void MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& mods) = 0;
  virtual void MouseUp(int x, int y, const HostedMouseMods& mods) = 0;
  // The second press of a double click, delivered in place of its press.
  virtual void MouseDoubleClick(int x, int y, const HostedMouseMods& mods) = 0;
  // steps: whole wheel steps, positive upwards.
  virtual void MouseWheel(int x, int y, int steps, const HostedMouseMods& mods) = 0;
  // One redraw tick of what changed (the host calls it 25 times a second).
  virtual void TickEditor() = 0;
  // Paints the whole editor and gives the picture as a PNG file's bytes; false when there is
  // none. The host writes the file, so that it alone decides how files are made.
  virtual bool EditorPng(std::vector<unsigned char>* png) = 0;
  // The tooltip of the control under the pointer, while tooltips are on; else empty.
  virtual std::string EditorTooltip() const = 0;
  // The level displays in their order, and every control of the editor in list order; both
  // empty without an editor.
  struct Display {
    std::string text;
    bool red = false;
  };
  struct Control {
    std::string className;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool hidden = false, dimmed = false;
    double value = 0.0;  // normalised
  };
  virtual std::vector<Display> EditorDisplays() const { return {}; }
  virtual std::vector<Control> EditorControls() const { return {}; }
  // Who answers the editor's menus, text entries and addresses; null restores the editor's own
  // answers (menus dismissed, entries cancelled, addresses handed to the desktop). The
  // delegate must outlive the instance or be replaced before it goes.
  virtual void SetEditorDelegate(HostedEditorDelegate* delegate) = 0;

  // ---- the state chunk, as the host's session keeps it; every call [main] ----
  // The whole chunk (header and data) with the host's chunk id filled in; false when refused.
  virtual bool FetchChunk(std::vector<unsigned char>* chunk) {
    (void)chunk;
    return false;
  }
  // False when the plug-in refused the chunk; it then changed nothing.
  virtual bool RestoreChunk(const std::vector<unsigned char>& chunk) {
    (void)chunk;
    return false;
  }
  // Whether the chunk equals the current state; false without *equal when refused.
  virtual bool CompareChunk(const std::vector<unsigned char>& chunk, bool* equal) {
    (void)chunk;
    (void)equal;
    return false;
  }
};

// What the bundle declares to the host about its plug-in, before any instance exists.
struct HostedIdentity {
  std::string name, shortName, maker;
  std::string makerCode, pluginCode;  // four characters each
  std::string version;                // "1.9.0"
  std::string channels;               // the channel string, "1-1 2-2"
  std::string category;
  // One effect type per configuration of the channel string: inputs, outputs.
  std::vector<std::pair<int, int>> configurations;
  // What every instance has: its parameters' names in index order, and its editor's size in
  // pixels (0 by 0 without an editor). A host checks a script against them before it makes an
  // instance, which would take a role and a link channel.
  std::vector<std::string> parameters;
  int editorWidth = 0, editorHeight = 0;
  // The action ids an instance takes (SendAction), ascending; empty when it declares none.
  std::vector<int> actions;
};

class HostedBundle {
 public:
  virtual ~HostedBundle() = default;
  // Null when the plug-in could not be created.
  virtual HostedInstance* CreateInstance() = 0;
  virtual void DestroyInstance(HostedInstance* instance) = 0;
  // Senders and receivers counted on a link channel; false for a channel out of range.
  virtual bool LinkCounts(int channel, int* senders, int* receivers) const = 0;
  virtual int NumLinkChannels() const = 0;
  virtual HostedIdentity Identity() const = 0;
};

// The exported entry point's name and type.
#define MEVOX_BUNDLE_ENTRY "MevoxBundleEntry"
using MevoxBundleEntryFn = HostedBundle* (*)();
