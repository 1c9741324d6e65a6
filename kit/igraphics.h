#pragma once
// The editor's graphics context: the control list, mouse dispatch, the modal services (popup
// menus, value prompts, alerts, opening an address), the images and the drawing, which goes to
// an offscreen cairo image surface of the editor's size. IGraphicsMac keeps its platform name.
//
// Threads: every operation is [main] unless marked [any]. The engine calls the [any]
// parameter/index operations (push values, hide, grey) holding only its instance mutex; they
// touch only the controls' atomic state. Controls are added during the
// plug-in's construction only; the list does not change afterwards.
//
// Modal things go to responders that the host or a test installs, so a script answers them as
// a user would. Without a responder a menu is dismissed, a text entry cancelled, an alert
// answered with its affirmative button, and an address handed to the desktop's opener.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/ibitmap.h"
#include "kit/igraphics_types.h"
#include "kit/ipopup_menu.h"

class IControl;
class IParam;
class IPlugBase;

typedef struct _cairo cairo_t;

// What a text entry accepts: any text, an integer (digits, '+', '-') or a real number (digits,
// '.', '+', '-', 'k', 'K').
enum ITextEntryKind { kEntryAnyText = 0, kEntryInteger = 1, kEntryReal = 2 };

// A text entry that the kit asks its responder to answer.
struct ITextEntryRequest {
  IControl* control = nullptr;
  int paramIdx = -1;
  IRECT rect;
  IText style;
  std::string initialText;
  int maxChars = 0;  // 0: no limit
  ITextEntryKind kind = kEntryAnyText;
};

// The kinds of ShowAlert and its answers.
enum IAlertKind { kAlertOK = 0, kAlertOKCancel = 1, kAlertYesNo = 2, kAlertYesNoCancel = 3 };
enum IAlertAnswer { kAnswerOK = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// The text a text field of this kind lets through: characters that do not fit are dropped,
// the rest truncated to maxChars (when above 0).
std::string FilterEnteredText(const char* text, ITextEntryKind kind, int maxChars);

class IGraphics {
 public:
  static constexpr int kDefaultFps = 25;
  static constexpr double kDimmedOpacity = 0.25;

  // Returns the path of item indices from the root menu to the picked item (one index for an
  // item of the root, two for an item of a submenu of the root, ...); empty to dismiss.
  using PopupMenuResponder = std::function<std::vector<int>(const IPopupMenu& menu, const IRECT& rect)>;
  // Returns true with the typed text to confirm, false to cancel.
  using TextEntryResponder = std::function<bool(const ITextEntryRequest& request, std::string* text)>;
  // Returns the answer (IAlertAnswer).
  using AlertResponder = std::function<int(const char* text, const char* caption, int kind)>;
  // Returns whether the address was opened.
  using OpenUrlResponder = std::function<bool(const char* address)>;
  // A click with Command and Control over a bound control, which belongs to the host's window.
  using HostClickResponder = std::function<void(int paramIdx, int x, int y, const IMouseMod& mod)>;

  // fps 0 (or less) means 25 redraws a second. Sets the owner and creates the drawing surface.
  IGraphics(IPlugBase* owner, int width, int height, int fps);
  // Deletes the controls.
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFps; }

  // ---- controls ----
  // An IPanelControl of color over the whole editor, put at index 0; returns 0.
  int AddBackdropPanel(const IColor& color);
  // Takes ownership; returns the control's index (the next one), or -1 for null.
  int AddControl(IControl* control);
  IControl* GetControl(int index) const;
  int NumControls() const { return static_cast<int>(mControlList.size()); }

  // [any] Whether a control is bound to param.
  bool HasControlOfParameter(int param) const;
  // [any] By parameter: every control bound to param; by index: one control.
  void HideControlsOfParameter(int param, bool hide);
  void GreyControlsOfParameter(int param, bool grey);
  void HideControl(int index, bool hide);
  void GreyControl(int index, bool grey);
  // [any] IControl::TakeValueFromPlug on every control of param; value is normalised when
  // normalized is set, else plain (the parameter normalises it).
  void PushParameterToControls(int param, double value, bool normalized);
  // [any] IControl::TakeValueFromPlug(normalized) on control index.
  void PushValueToControl(int index, double normalized);
  // [any] IControl::TakeValueFromUser on every control of param, as if the user had set it.
  void SetParameterControlsAsUser(int param, double value, bool normalized);
  // The controls of caller's parameter other than caller take its value (no push).
  void UpdatePeers(IControl* caller);

  // ---- mouse ----
  // Every event stores its modifiers in mLastMod. A press goes to the last control hit that is
  // neither hidden nor dimmed, sets mButtonHeld and, for a bound control, tells the host that
  // an edit begins; the drags and the release go to that control; the release clears
  // mButtonHeld and ends the edit. A press with Command and Control (leftButton, rightButton
  // and controlKey) over a bound control goes to the host click responder instead.
  void OnMouseDown(int x, int y, const IMouseMod& mod);
  void OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod);
  void OnMouseUp(int x, int y, const IMouseMod& mod);
  // HandleDoubleClick (HandlePress for a control with mDoubleAsPress) of the control hit;
  // mButtonHeld is kept. The control takes the mouse until the release that follows, and for
  // a bound control the host hears an edit begin here that this release ends.
  void OnMouseDblClick(int x, int y, const IMouseMod& mod);
  // HandleWheel of the control hit; the stored modifiers carry wheelFlag.
  void OnMouseWheel(int x, int y, const IMouseMod& mod, int steps);
  // Tracks the control under the pointer while mTrackMouseOver is set (dimmed ones included);
  // returns whether a control is under it.
  bool OnMouseOver(int x, int y, const IMouseMod& mod);
  void OnMouseOut();
  bool OnKeyDown(int x, int y, int key);
  // The control a press at (x, y) would reach, or -1.
  int ControlIndexAt(int x, int y) const;
  // [any] Whether the calling thread is inside this context's handling of a press, drag,
  // release, double click or wheel event, so that a change made now is the user's own, made
  // with the keys in mLastMod. Host automation, a state restore or the audio thread is never
  // inside one, whatever the editor recorded last.
  bool InOwnMouseEvent() const;
  // Marks the calling thread as inside a mouse event of graphics for the scope's life; nests.
  class MouseEventScope {
   public:
    explicit MouseEventScope(const IGraphics* graphics);
    ~MouseEventScope();
    MouseEventScope(const MouseEventScope&) = delete;
    MouseEventScope& operator=(const MouseEventScope&) = delete;

   private:
    const IGraphics* mOuter;
  };
  // The tooltip of the control under the pointer while tooltips are on, else null.
  const char* CurrentTooltip() const;

  // ---- modal services ----
  // Shows menu over rect and waits for the answer: the menu holding the pick (the root or one
  // of its submenus) with its mPickedIndex set, or null when dismissed or the pick could not be
  // taken (disabled item, separator, submenu title, index out of range). Always ends with the
  // kit's closing mouse up at rect's top-left with no button and no modifier: mButtonHeld and
  // every field of mLastMod cleared, the pressed control released and its edit ended.
  IPopupMenu* RunPopupMenu(IPopupMenu* menu, const IRECT& rect);
  int ShowAlert(const char* text, const char* caption, int kind);
  // Without a responder the address goes to xdg-open, started directly (no shell); false when
  // that cannot be started.
  bool OpenUrlOrPath(const char* address);
  // The value prompt of control over rect (IControl::OpenPromptAt calls it).
  void PromptForControl(IControl* control, const IRECT& rect);
  // The confirmed text of an integer or real prompt, for param. The program reads numbers its
  // own way; by default the text is read as a plain decimal number (0 without one), normalised
  // by param and handed to control as the user's input.
  virtual void TakeTypedValue(IControl* control, IParam* param, const char* text);

  // ---- images ----
  // The bundle's folder: registered for mBundleIdent, else the build's bundle folder.
  std::string BundleFolderPath() const;
  std::string ResourceFolderPath() const;
  // The strip of resource id from the process-wide cache; on its first load the PNG resource
  // named by the last part of fileName without its extension ("resources/img/knob.png" is
  // <Resources>/knob.png). A missing image gives an invalid strip, which draws nothing.
  IBitmapStrip LoadBitmapResource(int id, const char* fileName, int frames);

  // ---- drawing: [main], during a paint ----
  // Frame 1..N of strip (clamped) with its top-left at rect's, clipped to rect, at the blend's
  // opacity. False for an invalid strip.
  bool DrawBitmapFrame(const IBitmapStrip& strip, const IRECT& rect, int frame,
                       const IChannelBlend& blend);
  // Text in the style's face, size, weight, colour and alignment within rect, clipped to rect
  // (a text too wide for it loses its ends). With measure set nothing is drawn and, when
  // measured is given, it receives the bounds the text would take.
  bool DrawTextStyled(const IText& style, const char* text, const IRECT& rect,
                      bool measure = false, IRECT* measured = nullptr);
  bool FillRect(const IColor& color, const IRECT& rect, const IChannelBlend& blend = IChannelBlend());
  bool DrawRect(const IColor& color, const IRECT& rect, const IChannelBlend& blend = IChannelBlend());

  // ---- redraw ----
  // The redraw tick (the host calls it FPS() times a second): on the first call everything,
  // afterwards the region of the controls marked changed, repainting every shown control that
  // overlaps it in list order. Returns whether anything was painted.
  bool Tick();
  // Repaints everything.
  void PaintAll();
  // Writes the current picture as PNG; false on failure.
  bool SavePng(const char* path) const;
  // The current picture as a PNG file's bytes; false on failure.
  bool EncodePng(std::vector<unsigned char>* png) const;
  // A pixel of the current picture: ARGB32, premultiplied; 0 outside the picture.
  uint32_t PixelAt(int x, int y) const;

  IPlugBase* mOwner;
  std::string mBundleIdent;
  std::vector<IControl*> mControlList;

  // Mouse state, read by the plug-in: whether a button is down, and the modifiers of the most
  // recent mouse event. Written on [main], read [any].
  RelaxedAtomic<bool> mButtonHeld{false};
  SharedMouseMod mLastMod;
  RelaxedAtomic<bool> mTooltipsOn{false};
  RelaxedAtomic<bool> mTrackMouseOver{false};

  PopupMenuResponder mPopupResponder;
  TextEntryResponder mTextEntryResponder;
  AlertResponder mAlertResponder;
  OpenUrlResponder mOpenUrlResponder;
  HostClickResponder mHostClickResponder;

 private:
  void PaintControls(const std::vector<IRECT>& region);
  void PaintControl(IControl* control);
  void SetSourceColor(const IColor& color, double opacity);
  // Starts a press or double click: stores the modifiers, hands a Command+Control click over a
  // bound control to the host (then null, handedToHost set), else lets the control hit take
  // the mouse, beginning the host's edit of a bound one, and returns it (null when none).
  IControl* BeginClick(int x, int y, const IMouseMod& m, bool* handedToHost);
  void EndEdit();
  bool NormalizedValueOf(int param, bool normalized, double* value) const;
  bool RunTextEntry(ITextEntryRequest& request, std::string* text);

  int mWidth, mHeight, mFps;
  cairo_surface_t* mSurface = nullptr;
  cairo_t* mCairo = nullptr;
  bool mPaintedOnce = false;

  int mCaptureIndex = -1;      // control that took the press, until the release
  int mCaptureEditParam = -1;  // parameter whose edit the press began, until the release
  int mMouseOverIndex = -1;
};

class IGraphicsMac : public IGraphics {
 public:
  using IGraphics::IGraphics;
};
