/*
 * Runs an editor on an in-memory cairo surface: events go in, controls react, and changed areas
 * are painted again. A click goes through BeginClick, which captures the control hit and opens the
 * host edit of its parameter; drags follow the capture, and the mouse up releases it and closes
 * the edit. Prompts, menus and alerts go through responders, and their results return to the
 * control as user values. Tick collects the rectangles of dirty controls and repaints everything
 * that overlaps them. The order of mControlList ties both halves together: the last control is
 * painted on top and is hit first.
 */
#include "kit/igraphics.h"

#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "kit/bundle_registry.h"
#include "kit/icontrol.h"
#include "kit/iplug_base.h"
#include "kit/kit_controls.h"
#include "kit/leak_check.h"
#include "kit/wdl_string.h"

#ifndef MEVOX_BUNDLE_DIR
#define MEVOX_BUNDLE_DIR ""
#endif

// POSIX defines this variable but leaves its declaration to the program; the opener inherits the
// environment through it.
extern char** environ;

#ifdef MEVOX_LEAK_CHECKED
// LeakSanitizer's runtime looks this function up by its plain C name, hence the extern "C".
extern "C" const char* __lsan_default_suppressions() { return MEVOX_LEAK_SUPPRESSIONS; }
#endif

namespace {

// The font cache: one cairo face per family and weight for the life of the process, behind its
// own recursive mutex. The toy font API resolves the family through fontconfig, which falls back
// to an installed face (DejaVu Sans for "Verdana") when the family is not installed.
cairo_font_face_t* FontFaceFor(const IText& style) {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  static auto* cache = new std::map<std::pair<std::string, int>, cairo_font_face_t*>;
  std::lock_guard<std::recursive_mutex> lock(*mutex);
  const std::string family = style.mFace[0] ? std::string(style.mFace) : std::string("sans-serif");
  // Size is not part of the key because DrawTextStyled sets it on the context for each text. The
  // cache keeps its reference to the face, so callers must not destroy what they get.
  const auto key = std::make_pair(family, style.mWeight);
  auto found = cache->find(key);
  if (found != cache->end()) return found->second;
  cairo_font_face_t* face = cairo_toy_font_face_create(
      family.c_str(),
      style.mWeight == IText::kWeightItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
      style.mWeight == IText::kWeightBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cache->emplace(key, face);
  return face;
}

// Modes without a case of their own are composited normally, source over destination. Opacity is
// not handled here; the drawing methods apply it to the source.
cairo_operator_t OperatorFor(const IChannelBlend& blend) {
  switch (blend.mMode) {
    case IChannelBlend::kBlendClobber: return CAIRO_OPERATOR_SOURCE;
    case IChannelBlend::kBlendAdd: return CAIRO_OPERATOR_ADD;
    case IChannelBlend::kBlendColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    default: return CAIRO_OPERATOR_OVER;
  }
}

cairo_antialias_t AntialiasFor(int smoothing) {
  switch (smoothing) {
    case IText::kSmoothNone: return CAIRO_ANTIALIAS_NONE;
    case IText::kSmoothGray:
    case IText::kSmoothAntialiased: return CAIRO_ANTIALIAS_GRAY;
    default: return CAIRO_ANTIALIAS_DEFAULT;
  }
}

// Works on single bytes. For free text everything but control characters passes, including bytes
// from 0x80 up, so UTF-8 letters are kept.
bool CharAllowed(unsigned char c, ITextEntryKind kind) {
  const bool digit = c >= '0' && c <= '9';
  switch (kind) {
    case kEntryInteger: return digit || c == '+' || c == '-';
    case kEntryReal: return digit || c == '.' || c == '+' || c == '-' || c == 'k' || c == 'K';
    default: return c >= 0x20 && c != 0x7f;
  }
}

// "resources/img/background1.png" -> "background1".
std::string ResourceStem(const char* fileName) {
  std::string name = fileName ? fileName : "";
  // The folder is cut off before the extension, so a dot in a folder name does no harm: "a.b/knob"
  // gives "knob", whereas looking for the dot first would leave "a".
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// Clears the picks of a whole menu tree, so that a choice from an earlier run is not read as a new
// one. The depth limit ends the recursion if a submenu leads back to a menu above it.
void ClearPicks(IPopupMenu* menu, int depth) {
  if (!menu || depth > 16) return;
  menu->mPickedIndex = -1;
  for (int i = 0; i < menu->NumItems(); ++i) ClearPicks(menu->ItemAt(i)->Submenu(), depth + 1);
}

// The address travels as one argument with no shell in between, so spaces and quotes in it need no
// escaping. True means only that the process was started, not that the address could be opened.
bool SpawnDesktopOpener(const char* address) {
  std::string program = "xdg-open";
  std::string argument = address ? address : "";
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the opener without holding up the editor.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

// The limit counts kept bytes, so refused characters use none of it: "1a2b3" as an integer with
// maxChars 2 gives "12". A limit of 0 or less means no limit, and null text gives an empty result.
std::string FilterEnteredText(const char* text, ITextEntryKind kind, int maxChars) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (maxChars > 0 && static_cast<int>(out.size()) >= maxChars) break;
    if (CharAllowed(static_cast<unsigned char>(*p), kind)) out += *p;
  }
  return out;
}

// Negative sizes become 0 and a rate of 0 or less becomes the default. The surface keeps this
// size, and painting is done through the one cairo context made for it here.
IGraphics::IGraphics(IPlugBase* owner, int width, int height, int fps)
    : mOwner(owner),
      mWidth(std::max(0, width)),
      mHeight(std::max(0, height)),
      mFps(fps <= 0 ? kDefaultFps : fps) {
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, mWidth, mHeight);
  mCairo = cairo_create(mSurface);
}

IGraphics::~IGraphics() {
  // The context owns the controls given to it, so a control must not be deleted elsewhere or added
  // to two contexts. They go first, while the cairo context and surface still exist.
  for (IControl* control : mControlList) delete control;
  mControlList.clear();
  cairo_destroy(mCairo);
  cairo_surface_destroy(mSurface);
}

// ---- controls ----

int IGraphics::AddBackdropPanel(const IColor& color) {
  auto* panel = new IPanelControl(mOwner, IRECT(0, 0, mWidth, mHeight), color);
  panel->mGraphics = this;
  panel->MarkDirty();
  // The panel goes in at the front so that it is painted beneath everything else. Controls added
  // earlier therefore move up by one index, and an index kept from before this call names a
  // different control.
  mControlList.insert(mControlList.begin(), panel);
  return 0;
}

// Takes ownership and returns the control's index, or -1 for null. The back pointer set here is
// what lets the control reach this context for prompts and peer updates.
int IGraphics::AddControl(IControl* control) {
  if (!control) return -1;
  control->mGraphics = this;
  control->MarkDirty();
  mControlList.push_back(control);
  return NumControls() - 1;
}

// Any index outside the list gives null, so callers can pass -1, the mark for "no control",
// without checking it first.
IControl* IGraphics::GetControl(int index) const {
  return index >= 0 && index < NumControls() ? mControlList[static_cast<size_t>(index)] : nullptr;
}

bool IGraphics::HasControlOfParameter(int param) const {
  for (const IControl* control : mControlList)
    if (control && control->mBoundParam == param) return true;
  return false;
}

void IGraphics::HideControlsOfParameter(int param, bool hide) {
  for (IControl* control : mControlList)
    if (control->mBoundParam == param) control->Conceal(hide);
}

void IGraphics::GreyControlsOfParameter(int param, bool grey) {
  for (IControl* control : mControlList)
    if (control->mBoundParam == param) control->Dim(grey);
}

void IGraphics::HideControl(int index, bool hide) {
  if (IControl* control = GetControl(index)) control->Conceal(hide);
}

void IGraphics::GreyControl(int index, bool grey) {
  if (IControl* control = GetControl(index)) control->Dim(grey);
}

// Converts a plain value in place. False means the parameter does not exist, and the callers then
// leave the controls alone; a value that is already normalised passes without looking the
// parameter up.
bool IGraphics::NormalizedValueOf(int param, bool normalized, double* value) const {
  if (normalized) return true;
  const IParam* p = mOwner ? mOwner->ParamAt(param) : nullptr;
  if (!p) return false;
  *value = p->NormalizeValue(*value);
  return true;
}

void IGraphics::PushParameterToControls(int param, double value, bool normalized) {
  if (!NormalizedValueOf(param, normalized, &value)) return;
  for (IControl* control : mControlList)
    if (control->mBoundParam == param) control->TakeValueFromPlug(value);
}

void IGraphics::PushValueToControl(int index, double normalized) {
  if (IControl* control = GetControl(index)) control->TakeValueFromPlug(normalized);
}

void IGraphics::SetParameterControlsAsUser(int param, double value, bool normalized) {
  if (!NormalizedValueOf(param, normalized, &value)) return;
  for (IControl* control : mControlList)
    if (control->mBoundParam == param) control->TakeValueFromUser(value);
}

void IGraphics::UpdatePeers(IControl* caller) {
  // Unbound controls share the index -1; without this check they would all count as peers of one
  // another.
  if (!caller || caller->mBoundParam < 0) return;
  for (IControl* control : mControlList)
    if (control != caller && control->mBoundParam == caller->mBoundParam)
      control->TakeValueFromPlug(caller->mNormValue);
}

// ---- mouse ----

namespace {
// The context whose mouse event the thread is handling, if any.
thread_local const IGraphics* tMouseEventOf = nullptr;
}  // namespace

// Remembers the outer event because events nest: a menu opened from a press calls OnMouseUp before
// the press returns. Without restoring, InOwnMouseEvent would turn false for the rest of the
// press.
IGraphics::MouseEventScope::MouseEventScope(const IGraphics* graphics) : mOuter(tMouseEventOf) {
  tMouseEventOf = graphics;
}

IGraphics::MouseEventScope::~MouseEventScope() { tMouseEventOf = mOuter; }

// The marker is per thread, so a call from another thread gets false even while this context is
// handling an event.
bool IGraphics::InOwnMouseEvent() const { return tMouseEventOf == this; }

// Searches from the last control to the first, so the one painted on top wins. Hidden and dimmed
// controls are passed over, which lets a click reach a control lying beneath them.
int IGraphics::ControlIndexAt(int x, int y) const {
  for (int i = NumControls() - 1; i >= 0; --i) {
    const IControl* control = mControlList[static_cast<size_t>(i)];
    if (control->IsHidden() || control->IsDimmed()) continue;
    if (control->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::EndEdit() {
  const int param = mCaptureEditParam;
  // Cleared before the host is told, so that a call coming back into EndEdit finds nothing open
  // and each begin gets a single end.
  mCaptureEditParam = -1;
  if (param >= 0 && mOwner) mOwner->NotifyHostEditEnd(param);
}

// Shared start of a press and a double click. Null is returned both when nothing is hit and when
// the click goes to the host; handedToHost tells the two apart. Otherwise the control is captured
// and, if it is bound, a host edit is open until EndEdit runs.
IControl* IGraphics::BeginClick(int x, int y, const IMouseMod& m, bool* handedToHost) {
  mLastMod = m;
  EndEdit();  // a click whose release never came
  mCaptureIndex = -1;
  *handedToHost = false;
  const int index = ControlIndexAt(x, y);
  IControl* control = GetControl(index);
  if (!control) return nullptr;
  const int param = control->mBoundParam;
  // Left and right button together with Control is the host's click. It leaves before anything is
  // captured, so no edit is begun that would lack its mouse up.
  if (param >= 0 && m.leftButton && m.rightButton && m.controlKey) {
    if (mHostClickResponder) mHostClickResponder(param, x, y, m);
    *handedToHost = true;
    return nullptr;
  }
  mCaptureIndex = index;
  if (param >= 0 && mOwner) {
    mCaptureEditParam = param;
    mOwner->NotifyHostEditBegin(param);
  }
  return control;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseMod& mod) {
  const MouseEventScope scope(this);
  // The copy keeps the modifiers steady for the handler even if mod refers to mLastMod, which a
  // nested mouse up overwrites.
  const IMouseMod m = mod;
  bool handedToHost = false;
  IControl* control = BeginClick(x, y, m, &handedToHost);
  if (handedToHost) return;  // the host's window gets the release as well
  mButtonHeld = true;
  if (control) control->HandlePress(x, y, &m);
}

void IGraphics::OnMouseDrag(int x, int y, int dX, int dY, const IMouseMod& mod) {
  const MouseEventScope scope(this);
  const IMouseMod m = mod;
  mLastMod = m;
  // Follows the capture rather than the pointer, so a drag that leaves the control's rectangle
  // still moves it. Without a capture the drag goes nowhere.
  if (IControl* control = GetControl(mCaptureIndex)) control->HandleDragMove(x, y, dX, dY, &m);
}

void IGraphics::OnMouseUp(int x, int y, const IMouseMod& mod) {
  const MouseEventScope scope(this);
  const IMouseMod m = mod;
  mLastMod = m;
  mButtonHeld = false;
  IControl* control = GetControl(mCaptureIndex);
  // The capture is dropped before the handler runs, so nested events do not see it, while the edit
  // is closed after the handler, so a value pushed on release still falls inside the edit.
  mCaptureIndex = -1;
  if (control) control->HandleRelease(x, y, &m);
  EndEdit();
}

void IGraphics::OnMouseDblClick(int x, int y, const IMouseMod& mod) {
  const MouseEventScope scope(this);
  const IMouseMod m = mod;
  bool handedToHost = false;
  IControl* control = BeginClick(x, y, m, &handedToHost);
  if (!control) return;
  // Either handler runs with the capture and the host edit already opened by BeginClick; the mouse
  // up that follows closes them.
  if (control->mDoubleAsPress)
    control->HandlePress(x, y, &m);
  else
    control->HandleDoubleClick(x, y, &m);
}

void IGraphics::OnMouseWheel(int x, int y, const IMouseMod& mod, int steps) {
  const MouseEventScope scope(this);
  IMouseMod m = mod;
  m.wheelFlag = true;
  mLastMod = m;
  // The wheel goes to the control under the pointer, whichever control is captured.
  if (IControl* control = GetControl(ControlIndexAt(x, y))) control->HandleWheel(x, y, &m, steps);
}

bool IGraphics::OnMouseOver(int x, int y, const IMouseMod& mod) {
  const IMouseMod m = mod;
  mLastMod = m;
  if (!mTrackMouseOver) return false;
  int index = -1;
  // Unlike ControlIndexAt, this search accepts dimmed controls, so a control that takes no press
  // can still show its tooltip.
  for (int i = NumControls() - 1; i >= 0; --i) {
    const IControl* control = mControlList[static_cast<size_t>(i)];
    if (!control->IsHidden() && control->IsHit(x, y)) {
      index = i;
      break;
    }
  }
  if (index != mMouseOverIndex) {
    // The control being left is told before the new one is entered. The index is stored only on a
    // change, while HandleMouseOver below runs on every move.
    if (IControl* previous = GetControl(mMouseOverIndex)) previous->HandleMouseOut();
    mMouseOverIndex = index;
  }
  if (IControl* control = GetControl(index)) control->HandleMouseOver(x, y, &m);
  return index >= 0;
}

void IGraphics::OnMouseOut() {
  if (IControl* previous = GetControl(mMouseOverIndex)) previous->HandleMouseOut();
  mMouseOverIndex = -1;
}

bool IGraphics::OnKeyDown(int x, int y, int key) {
  IControl* control = GetControl(ControlIndexAt(x, y));
  return control && control->HandleKey(x, y, key);
}

// Depends on the index OnMouseOver keeps, so there is no tooltip unless mouse-over is tracked. The
// pointer leads into the control's own buffer and lives no longer than the control.
const char* IGraphics::CurrentTooltip() const {
  if (!mTooltipsOn) return nullptr;
  const IControl* control = GetControl(mMouseOverIndex);
  if (!control || control->IsHidden() || !control->Tooltip()[0]) return nullptr;
  return control->Tooltip();
}

// ---- modal services ----

IPopupMenu* IGraphics::RunPopupMenu(IPopupMenu* menu, const IRECT& rect) {
  IPopupMenu* result = nullptr;
  ClearPicks(menu, 0);
  if (menu && menu->NumItems() > 0 && mPopupResponder) {
    // The responder answers with one item index per menu level. For {2, 0} the loop enters the
    // submenu of item 2 and sets that submenu's mPickedIndex to 0, and the submenu is what gets
    // returned. An empty path means nothing was picked.
    const std::vector<int> path = mPopupResponder(*menu, rect);
    IPopupMenu* current = menu;
    for (size_t i = 0; i < path.size() && current; ++i) {
      IPopupMenuItem* item = current->ItemAt(path[i]);
      if (!item) break;
      if (i + 1 < path.size()) {
        // A disabled item closes the way to its submenu, and an item without one ends the walk, so
        // a path that leads nowhere counts as no pick.
        current = item->IsDisabled() ? nullptr : item->Submenu();
      } else if (item->IsPickable()) {
        current->mPickedIndex = path[i];
        result = current;
      }
    }
  }
  // The menu ends with its closing mouse up, which carries no button and no modifier.
  OnMouseUp(rect.left, rect.top, IMouseMod());
  return result;
}

int IGraphics::ShowAlert(const char* text, const char* caption, int kind) {
  if (mAlertResponder) return mAlertResponder(text ? text : "", caption ? caption : "", kind);
  // With no responder to ask, questions with a Yes button are answered yes and the other kinds OK,
  // so callers never wait.
  return kind == kAlertYesNo || kind == kAlertYesNoCancel ? kAnswerYes : kAnswerOK;
}

bool IGraphics::OpenUrlOrPath(const char* address) {
  if (mOpenUrlResponder) return mOpenUrlResponder(address ? address : "");
  return SpawnDesktopOpener(address);
}

// False means there was no responder or the entry was cancelled, and text is then left untouched.
// Typed text is filtered here, so the rules for the entry kind hold whatever the responder lets
// through.
bool IGraphics::RunTextEntry(ITextEntryRequest& request, std::string* text) {
  if (!mTextEntryResponder) return false;
  std::string typed;
  if (!mTextEntryResponder(request, &typed)) return false;
  *text = FilterEnteredText(typed.c_str(), request.kind, request.maxChars);
  return true;
}

// Chooses the prompt from the parameter: free text when the control is unbound, a menu for listed
// values, a number entry for integers and reals. The other kinds open nothing.
void IGraphics::PromptForControl(IControl* control, const IRECT& rect) {
  if (!control) return;
  ITextEntryRequest request;
  request.control = control;
  request.paramIdx = control->mBoundParam;
  request.rect = rect;
  request.style = control->mTextStyle;
  request.maxChars = control->mEntryMaxChars;
  std::string text;

  IParam* param = control->BoundParam();
  if (!param) {
    if (control->mBoundParam >= 0) return;  // bound to a parameter that does not exist
    request.kind = kEntryAnyText;
    if (RunTextEntry(request, &text)) control->TakeEnteredText(text.c_str());
    return;
  }

  if (param->ValueTextCount() > 0 || param->mKind == kTypeEnum || param->mKind == kTypeBool) {
    const int lowest = static_cast<int>(param->mMinimum);
    const int highest = static_cast<int>(param->mMaximum);
    IPopupMenu menu;
    // Adds one item per whole value, so item i stands for lowest + i. With a range of 1 to 4 and a
    // current value of 3, item 2 is checked, and picking item 0 sends 1. Values without a text
    // show their number.
    for (int v = lowest; v <= highest; ++v) {
      const char* valueText = param->ValueTextFor(v);
      const std::string number = std::to_string(v);
      menu.AddTextItem(valueText ? valueText : number.c_str());
    }
    menu.CheckOnly(static_cast<int>(param->mPlainValue) - lowest);
    // The returned menu is the one holding the pick, so null, a dismissed menu, changes nothing.
    if (RunPopupMenu(&menu, rect) == &menu)
      control->TakeValueFromUser(param->NormalizeValue(lowest + menu.mPickedIndex));
    return;
  }

  if (param->mKind != kTypeInt && param->mKind != kTypeDouble) return;
  request.kind = param->mKind == kTypeInt ? kEntryInteger : kEntryReal;
  WDL_String valueText;
  param->FormatForHost(valueText);
  request.initialText = valueText.Get();
  if (RunTextEntry(request, &text)) TakeTypedValue(control, param, text.c_str());
}

void IGraphics::TakeTypedValue(IControl* control, IParam* param, const char* text) {
  if (!control || !param) return;
  const char* begin = text ? text : "";
  if (*begin == '+') ++begin;  // from_chars takes only a minus
  double value = 0.0;
  const auto result = std::from_chars(begin, begin + std::strlen(begin), value);
  // Text that does not start with a number, or whose number is out of a double's range, counts as
  // 0. The finite check is needed because from_chars also reads "inf" and "nan".
  if (result.ec != std::errc() || !std::isfinite(value)) value = 0.0;
  control->TakeValueFromUser(param->NormalizeValue(value));
}

// ---- images ----

std::string IGraphics::BundleFolderPath() const {
  // A folder registered at run time wins over the one built into the binary.
  std::string folder = BundleFolderForIdent(mBundleIdent);
  return folder.empty() ? std::string(MEVOX_BUNDLE_DIR) : folder;
}

std::string IGraphics::ResourceFolderPath() const { return BundleFolderPath() + "/Contents/Resources"; }

IBitmapStrip IGraphics::LoadBitmapResource(int id, const char* fileName, int frames) {
  // Only the bare name of fileName counts: "resources/img/knob.jpg" is looked for as knob.png in
  // the resource folder.
  return LoadCachedBitmap(id, ResourceFolderPath() + "/" + ResourceStem(fileName) + ".png", frames);
}

// ---- drawing ----

void IGraphics::SetSourceColor(const IColor& color, double opacity) {
  // Colour parts go from 0..255 to cairo's 0..1. The opacity scales alpha alone, because cairo
  // expects colours here that are not premultiplied.
  cairo_set_source_rgba(mCairo, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                        color.alpha / 255.0 * opacity);
}

bool IGraphics::DrawBitmapFrame(const IBitmapStrip& strip, const IRECT& rect, int frame,
                                const IChannelBlend& blend) {
  if (!strip.IsValid()) return false;
  if (rect.Empty()) return true;
  const int frames = std::max(1, strip.mFrameCount);
  // Frames count from 1, and a number outside the strip shows the nearest end frame.
  frame = std::clamp(frame, 1, frames);
  const int frameW = strip.FrameWidth();
  const int frameH = strip.FrameHeight();
  const double scaleX = strip.mScaleX > 0.0 ? strip.mScaleX : 1.0;
  const double scaleY = strip.mScaleY > 0.0 ? strip.mScaleY : 1.0;
  const int offsetX = strip.mHorizontalStrip ? (frame - 1) * frameW : 0;
  const int offsetY = strip.mHorizontalStrip ? 0 : (frame - 1) * frameH;

  cairo_save(mCairo);
  // The clip keeps the neighbouring frames out of sight and stops at the smaller of rectangle and
  // frame; a frame is not stretched to fill a larger rectangle.
  cairo_rectangle(mCairo, rect.left, rect.top, std::min(rect.W(), frameW), std::min(rect.H(), frameH));
  cairo_clip(mCairo);
  // Moves the whole image so that the wanted frame lands on the rectangle: frame 3 of a vertical
  // strip with 40-unit frames puts the image's top 80 units above rect.top. Offsets are in drawn
  // units, so the move must come before the scaling to pixels.
  cairo_translate(mCairo, rect.left - offsetX, rect.top - offsetY);
  cairo_scale(mCairo, 1.0 / scaleX, 1.0 / scaleY);
  cairo_set_source_surface(mCairo, strip.mSurface, 0, 0);
  cairo_set_operator(mCairo, OperatorFor(blend));
  cairo_paint_with_alpha(mCairo, std::clamp(blend.mOpacity, 0.0, 1.0));
  cairo_restore(mCairo);
  return cairo_status(mCairo) == CAIRO_STATUS_SUCCESS;
}

bool IGraphics::DrawTextStyled(const IText& style, const char* text, const IRECT& rect,
                               bool measure, IRECT* measured) {
  if (!text || !*text) {
    // Empty text measures as an empty rectangle at the top left corner, whatever the alignment.
    if (measured) *measured = IRECT(rect.left, rect.top, rect.left, rect.top);
    return true;
  }
  cairo_save(mCairo);
  cairo_set_font_face(mCairo, FontFaceFor(style));
  cairo_set_font_size(mCairo, style.mPointSize > 0 ? style.mPointSize : 1);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, AntialiasFor(style.mSmoothing));
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(mCairo, options);
  cairo_font_options_destroy(options);

  cairo_font_extents_t font;
  cairo_text_extents_t extents;
  cairo_font_extents(mCairo, &font);
  cairo_text_extents(mCairo, text, &extents);
  // The advance, not the width of the ink, so spaces at the ends count when text is aligned.
  const double width = extents.x_advance;
  const double height = font.ascent + font.descent;

  // With left 10, width 100 and a text 40 wide, centring gives x = 40. Vertically, height 20 with
  // ascent 12 and descent 4 puts the baseline at top + 2 + 12 = top + 14. Text wider than its
  // rectangle starts left of it when centred and is cut at both ends.
  double x = rect.left;
  if (style.mAlign == IText::kAlignCenter) x = rect.left + (rect.W() - width) / 2.0;
  else if (style.mAlign == IText::kAlignRight) x = rect.right - width;
  double baseline = rect.top + font.ascent;
  if (style.mVAlign == IText::kVAlignCenter) baseline = rect.top + (rect.H() - height) / 2.0 + font.ascent;
  else if (style.mVAlign == IText::kVAlignBottom) baseline = rect.bottom - font.descent;

  if (measure) {
    // Rounds outwards so that the box holds the whole line. The style's angle is not applied to
    // it.
    if (measured)
      *measured = IRECT(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(baseline - font.ascent)),
                        static_cast<int>(std::ceil(x + width)),
                        static_cast<int>(std::ceil(baseline + font.descent)));
    cairo_restore(mCairo);
    return true;
  }

  // The tick repaints only the changed controls' rectangles, so ink outside a rectangle
  // would stay on screen after the text changes.
  cairo_rectangle(mCairo, rect.left, rect.top, rect.W(), rect.H());
  cairo_clip(mCairo);
  if (style.mAngle != 0) {
    // Turns the text about the rectangle's centre. The angle is negated because y grows downwards,
    // so positive degrees turn it anticlockwise. The clip was set before the turn and stays
    // upright.
    const double cx = rect.left + rect.W() / 2.0, cy = rect.top + rect.H() / 2.0;
    cairo_translate(mCairo, cx, cy);
    cairo_rotate(mCairo, -style.mAngle * M_PI / 180.0);
    cairo_translate(mCairo, -cx, -cy);
  }
  SetSourceColor(style.mTextColor, 1.0);
  cairo_move_to(mCairo, x, baseline);
  cairo_show_text(mCairo, text);
  cairo_restore(mCairo);
  return cairo_status(mCairo) == CAIRO_STATUS_SUCCESS;
}

bool IGraphics::FillRect(const IColor& color, const IRECT& rect, const IChannelBlend& blend) {
  if (rect.Empty()) return true;
  cairo_save(mCairo);
  cairo_set_operator(mCairo, OperatorFor(blend));
  SetSourceColor(color, std::clamp(blend.mOpacity, 0.0, 1.0));
  cairo_rectangle(mCairo, rect.left, rect.top, rect.W(), rect.H());
  cairo_fill(mCairo);
  cairo_restore(mCairo);
  return cairo_status(mCairo) == CAIRO_STATUS_SUCCESS;
}

bool IGraphics::DrawRect(const IColor& color, const IRECT& rect, const IChannelBlend& blend) {
  if (rect.Empty()) return true;
  cairo_save(mCairo);
  cairo_set_operator(mCairo, OperatorFor(blend));
  SetSourceColor(color, std::clamp(blend.mOpacity, 0.0, 1.0));
  cairo_set_line_width(mCairo, 1.0);
  // A stroke lies half on each side of its path, so the half-pixel inset makes a 1-pixel line fill
  // whole pixels: for left 0 and width 10 the path runs from 0.5 to 9.5 and covers pixels 0 to 9.
  cairo_rectangle(mCairo, rect.left + 0.5, rect.top + 0.5, rect.W() - 1.0, rect.H() - 1.0);
  cairo_stroke(mCairo);
  cairo_restore(mCairo);
  return cairo_status(mCairo) == CAIRO_STATUS_SUCCESS;
}

// ---- redraw ----

void IGraphics::PaintControl(IControl* control) {
  control->ApplyDimToBlend();
  // Saving around each control keeps a clip, transform or operator it sets from reaching the next
  // one.
  cairo_save(mCairo);
  control->Paint(this);
  cairo_restore(mCairo);
}

void IGraphics::PaintControls(const std::vector<IRECT>& region) {
  cairo_save(mCairo);
  // cairo does not save the path with the rest of its state, so anything left from earlier drawing
  // would otherwise join the clip.
  cairo_new_path(mCairo);
  for (const IRECT& r : region) cairo_rectangle(mCairo, r.left, r.top, r.W(), r.H());
  cairo_clip(mCairo);
  // The region is wiped to transparent first, or translucent controls would build up over their
  // old picture. Since this also wipes clean controls that reach into it, every visible control
  // overlapping the region is painted again, in list order.
  cairo_set_operator(mCairo, CAIRO_OPERATOR_CLEAR);
  cairo_paint(mCairo);
  cairo_set_operator(mCairo, CAIRO_OPERATOR_OVER);
  for (IControl* control : mControlList) {
    if (control->IsHidden()) continue;
    const bool overlaps = std::any_of(region.begin(), region.end(), [control](const IRECT& r) {
      return r.Intersects(control->mDrawRect);
    });
    if (overlaps) PaintControl(control);
  }
  cairo_restore(mCairo);
  cairo_surface_flush(mSurface);
}

// Returns whether anything was painted. The first call paints the whole surface, whatever the
// flags say.
bool IGraphics::Tick() {
  if (!mPaintedOnce) {
    PaintAll();
    return true;
  }
  std::vector<IRECT> region;
  const IRECT screen(0, 0, mWidth, mHeight);
  for (IControl* control : mControlList) {
    // The flag is taken before painting, so a change made meanwhile by another thread is kept for
    // the next tick. Hidden controls count too: repainting the rectangle without them is what
    // makes them vanish.
    if (!control->TakeDirty()) continue;
    const IRECT r = control->mDrawRect.Intersect(screen);
    if (!r.Empty()) region.push_back(r);
  }
  if (region.empty()) return false;
  PaintControls(region);
  return true;
}

void IGraphics::PaintAll() {
  // Takes the flags because the full paint covers them; the next Tick would otherwise repaint the
  // same controls.
  for (IControl* control : mControlList) control->TakeDirty();
  PaintControls({IRECT(0, 0, mWidth, mHeight)});
  mPaintedOnce = true;
}

bool IGraphics::SavePng(const char* path) const {
  if (!path || !mSurface) return false;
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

namespace {

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  try {
    auto* png = static_cast<std::vector<unsigned char>*>(closure);
    png->insert(png->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // An exception must not pass through cairo's C code, so running out of memory becomes a status
    // that makes EncodePng return false.
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool IGraphics::EncodePng(std::vector<unsigned char>* png) const {
  if (!png || !mSurface) return false;
  png->clear();
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png_stream(mSurface, AppendPng, png) == CAIRO_STATUS_SUCCESS;
}

// Gives the premultiplied 0xAARRGGBB word. Points outside the surface give 0, the same as a fully
// transparent pixel.
uint32_t IGraphics::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  if (!data) return 0;
  const int stride = cairo_image_surface_get_stride(mSurface);
  uint32_t pixel;
  // Rows are stride bytes apart and pixels take 4: with a stride of 400, pixel (3, 2) starts at
  // byte 812.
  std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  return pixel;
}
