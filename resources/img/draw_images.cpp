// Draws every image of the Mevox editor as a PNG file.
//
// Usage: mevox_draw_images <output folder>
//
// Every image is a vertical strip: its frames are stacked from top to bottom and
// the frame height is the image height divided by the frame count, exactly. The
// copies in resources/img/ were made by this program; run it again with
// resources/img as the argument after changing the artwork. The build writes a
// fresh set into the bundle's Resources folder (target mevox_images).
//
// Pixel sizes (frame width x frame height, frames) and why they fit the editor's
// control positions on its 424 x 610 area. A rectangle is [left, right) x [top, bottom).
//
//   background1.png              424 x 610, 1   the whole editor (sender's view)
//   background2.png              424 x 610, 1   the whole editor (receiver's view)
//   help_page.png                400 x 470, 1   at (12,114): x 12..412, y 114..584, inside 424 x 610
//
//   Row at y 62 (all 22 high: y 62..84); each image ends before the next control:
//   selector_plugin_mode.png      78 x 22, 2    x 16..94,   next control at 98
//   simple_parameter1.png         40 x 22, 1    x 98..138,  next control at 140 (link-channel menu, size only)
//   autolink_button.png           22 x 22, 2    x 140..162, next control at 163
//   simple_parameter.png          74 x 22, 1    x 163..237, next control at 240 (Latency; also the hidden
//                                               fields at (0,0), which are never shown)
//   pdc.png                       30 x 22, 2    x 240..270, next control at 272
//   simple_parameter2.png         66 x 22, 1    x 272..338, next control at 342 (RMS Window, size only)
//   selector_rms_mode.png         80 x 22, 6    x 342..422, within 424
//
//   transmitter_led.png           28 x 28, 2    at (186,51): x 186..214, y 51..79; only the sender's
//                                               view shows it, where the Latency field (163..237) and
//                                               the PDC button are hidden; the visible row ends at 162
//   receiver_led.png              28 x 28, 2    at (10,275): x 10..38, y 275..303; the knob starts at x 95
//   active.png                    70 x 26, 2    at (10,337): x 10..80, y 337..363; the knob starts at x 95
//
//   simple_parameter3.png         70 x 24, 1    RefLevel at (16,141): x 16..86, y 141..165; the first
//                                               display starts at x 94 (size only)
//   balance_button.png            84 x 36, 2    at (275,119): x 275..359, y 119..155 and at (275,422):
//                                               y 422..458; the reset buttons start at x 371; the
//                                               displays end at x 252
//   reset_button.png              44 x 32, 2    at (371,121), (371,201), (371,422): x 371..415, y 121..153,
//                                               201..233, 422..454; within 424
//
//   drive_source_gain.png        102 x 102, 101 the knob's rectangle (95,279)-(197,381) is one frame;
//                                               the value text is drawn at (95,325)-(197,349), over
//                                               the dark face of the knob
//   ab.png                        64 x 44, 2    at (227,279): x 227..291, y 279..323; the knob ends at
//                                               x 197, the delta switch starts at x 365
//   deltamonitor.png              48 x 44, 2    at (365,257): x 365..413, y 257..301
//   disable_pregain_storage.png   48 x 44, 2    at (365,306): x 365..413, y 306..350; starts below 301
//                                               Both lie in the receiver's drive panel, x 8..416 and
//                                               y 258..386 with its edge on the outer pixels: the top
//                                               3 rows are empty, so the body runs from y 260 (309),
//                                               and it ends 2 px before the right edge at x 415
//
//   m_manual.png, m_auto.png,     70 x 32, 2    Match Mode: w = 70, gap = (225 - 3*70)/3 = 5, buttons at
//   m_gstg.png                                  x 114..184, 189..259, 264..334, y 488..520, which is the
//                                               control's rectangle (114,488)-(339,520); the last gap
//                                               ends at 339
//   m_inv.png                     70 x 32, 2    at (339,488): x 339..409, y 488..520
//
//   ss1.png .. ss4.png            36 x 30, 3    Snapshots: w = 36, gap = (160 - 4*36)/4 = 4, buttons at
//                                               x 120..156, 160..196, 200..236, 240..276, y 552..582, which
//                                               is the control's rectangle (120,552)-(280,582)
//   sto_button.png                56 x 30, 2    at (285,552): x 285..341, y 552..582; clear starts at 345
//   clr_button.png                56 x 30, 2    at (345,552): x 345..401, within 424
//
// Frame meanings (which frame the controls draw for which value):
//   two-frame buttons (push, click):      1 up, 2 pressed (pdc: 2 while a measurement runs)
//   two-frame switches and LEDs:          1 off (value 0), 2 on (value 1); ab: 1 pre-FX, 2 post-FX
//   match mode buttons:                   1 unselected, 2 selected
//   snapshot buttons:                     1 empty, 2 filled, 3 selected
//   popup selectors:                      frame k + 1 shows choice k of the parameter's value texts
//   knob:                                 frame i + 1 for normalized value i / 100; the pointer
//                                         sweeps from -135 degrees (-24 dB) to +135 degrees (+24 dB)
//
// The value fields and the link-channel menu draw only their text (in 212/212/212):
// their images (simple_parameter*) only size them and are never drawn. So the
// backgrounds draw a box under each field, as under the six level displays: the
// link channel in both views, Latency, RMS Window and RefLevel in the receiver's.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/dsp/measure_mode.h"
#include "engine/parameters.h"
#include "help_text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFont = "DejaVu Sans";
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb Hex(unsigned v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

// Palette.
const Rgb kPanel = Hex(0x17191d);       // editor background
const Rgb kTitleBar = Hex(0x0f1013);    // title strip
const Rgb kSection = Hex(0x1f2227);     // section panels
const Rgb kSectionEdge = Hex(0x30343b);
const Rgb kFieldFill = Hex(0x0a0b0d);   // value boxes and displays
const Rgb kFieldEdge = Hex(0x3e444d);
const Rgb kLabel = Hex(0x98a1ab);       // small labels
const Rgb kHeading = Hex(0xd4d4d4);     // headings, button text
const Rgb kDimText = Hex(0x7a828c);
const Rgb kAccent = Hex(0xf2a93b);      // amber: pressed, selected, lit
const Rgb kAccentDark = Hex(0x3a2a12);  // unlit amber lamp
const Rgb kLedOn = Hex(0x4cf07e);       // link LEDs
const Rgb kLedOff = Hex(0x1b3323);
const Rgb kButtonTop = Hex(0x3b4048);
const Rgb kButtonBottom = Hex(0x2a2e34);
const Rgb kButtonEdge = Hex(0x565d67);
const Rgb kPressedTop = Hex(0x1c1e22);
const Rgb kPressedBottom = Hex(0x26292e);
const Rgb kInk = Hex(0x141414);         // dark text on lit surfaces

void SetColor(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void Font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

double FontSize(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_font_matrix(cr, &m);
  return m.yy;
}

double TextWidth(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// Chooses the largest size up to `size` at which `s` is at most `maxWidth` wide.
void FitFont(cairo_t* cr, const std::string& s, double size, bool bold, double maxWidth) {
  for (double sz = size; sz >= 6.0; sz -= 0.25) {
    Font(cr, sz, bold);
    if (TextWidth(cr, s) <= maxWidth) return;
  }
}

// Draws `s` with its baseline at y; align 0 = left edge at x, 0.5 = centred on x, 1 = right edge at x.
void Text(cairo_t* cr, const std::string& s, double x, double y, double align = 0.0) {
  cairo_move_to(cr, x - TextWidth(cr, s) * align, y);
  cairo_show_text(cr, s.c_str());
}

// Height of capital letters in the current font, for vertical centring.
double CapHeight(cairo_t* cr) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, "H", &e);
  return -e.y_bearing;
}

// Draws `s` centred in the box (x, y, w, h) in the current font.
void TextInBox(cairo_t* cr, const std::string& s, double x, double y, double w, double h) {
  Text(cr, s, x + w / 2, y + h / 2 + CapHeight(cr) / 2, 0.5);
}

// Splits `text` into lines no wider than `width` in the current font.
std::vector<std::string> Wrap(cairo_t* cr, const std::string& text, double width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&]() {
    if (word.empty()) return;
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && TextWidth(cr, candidate) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == ' ') flushWord();
    else word += c;
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void VerticalGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// ---------------------------------------------------------------------------------------------
// Output

struct Writer {
  fs::path dir;
  int failures = 0;

  // Draws a vertical strip of `frames` frames of w x h pixels and writes it as `name`.
  void Strip(const std::string& name, int w, int h, int frames,
             const std::function<void(cairo_t*, int)>& drawFrame) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * frames);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < frames; ++i) {
      cairo_save(cr);
      cairo_translate(cr, 0, static_cast<double>(i) * h);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_clip(cr);
      cairo_new_path(cr);
      drawFrame(cr, i);
      cairo_restore(cr);
    }
    cairo_status_t drawStatus = cairo_status(cr);
    cairo_destroy(cr);
    const fs::path file = dir / name;
    cairo_status_t st = drawStatus == CAIRO_STATUS_SUCCESS
                            ? cairo_surface_write_to_png(s, file.string().c_str())
                            : drawStatus;
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "mevox_draw_images: %s: %s\n", file.string().c_str(),
                   cairo_status_to_string(st));
      ++failures;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Building blocks

// A plain dark value box (the control draws its text over it).
void FieldBox(cairo_t* cr, double x, double y, double w, double h) {
  RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
  SetColor(cr, kFieldFill);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kFieldEdge);
  cairo_stroke(cr);
}

// The body of a button: raised when up, sunken with an amber rim when pressed.
void ButtonBody(cairo_t* cr, int w, int h, bool pressed, double radius = 4) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
  if (pressed) VerticalGradient(cr, 0, h, kPressedTop, kPressedBottom);
  else VerticalGradient(cr, 0, h, kButtonTop, kButtonBottom);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, pressed ? kAccent : kButtonEdge);
  cairo_stroke(cr);
  if (!pressed) {  // a thin highlight along the top edge
    cairo_move_to(cr, radius, 1.5);
    cairo_line_to(cr, w - radius, 1.5);
    SetColor(cr, Hex(0xffffff), 0.12);
    cairo_stroke(cr);
  }
}

// A button with a text label; the pressed frame sinks, turns the text amber and moves it down 1 px.
void TextButton(cairo_t* cr, int w, int h, bool pressed, const std::string& label, double size) {
  ButtonBody(cr, w, h, pressed);
  FitFont(cr, label, size, true, w - 6);
  SetColor(cr, pressed ? kAccent : kHeading);
  TextInBox(cr, label, 0, pressed ? 1 : 0, w, h);
}

// A small round lamp; lit shows the colour with a glow, unlit a dark version of it.
void Lamp(cairo_t* cr, double cx, double cy, double r, bool lit, const Rgb& on, const Rgb& off) {
  if (lit) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, r * 0.5, cx, cy, r * 2.0);
    cairo_pattern_add_color_stop_rgba(glow, 0, on.r, on.g, on.b, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, on.r, on.g, on.b, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, r * 2.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
  if (lit) {
    cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.35, on.r, on.g, on.b);
    cairo_pattern_add_color_stop_rgb(p, 1, on.r * 0.75, on.g * 0.75, on.b * 0.75);
  } else {
    cairo_pattern_add_color_stop_rgb(p, 0, off.r * 1.8, off.g * 1.8, off.b * 1.8);
    cairo_pattern_add_color_stop_rgb(p, 1, off.r * 0.8, off.g * 0.8, off.b * 0.8);
  }
  cairo_set_source(cr, p);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_line_width(cr, 1);
  SetColor(cr, Hex(0x000000), 0.6);
  cairo_stroke(cr);
}

// A link LED: a lamp in a dark bezel; frame 1 off, frame 2 on.
void Led(cairo_t* cr, int size, bool lit) {
  const double c = size / 2.0;
  cairo_arc(cr, c, c, c - 1, 0, 2 * kPi);
  SetColor(cr, Hex(0x0b0c0e));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kFieldEdge);
  cairo_stroke(cr);
  // The glow is clipped to the bezel so it stays inside the image.
  cairo_save(cr);
  cairo_arc(cr, c, c, c - 1.5, 0, 2 * kPi);
  cairo_clip(cr);
  Lamp(cr, c, c, c * 0.55, lit, kLedOn, kLedOff);
  cairo_restore(cr);
}

// An on/off switch with a lamp and a label, laid out horizontally (lamp left, text right)
// or vertically (lamp on top, text lines below). Frame 1 off, frame 2 on.
void LampSwitch(cairo_t* cr, int w, int h, bool on, const std::vector<std::string>& lines, bool vertical) {
  ButtonBody(cr, w, h, on);
  if (!vertical) {
    const double r = 4.0;
    Lamp(cr, 11, h / 2.0 + (on ? 0.5 : 0), r, on, kAccent, kAccentDark);
    const std::string& s = lines.front();
    FitFont(cr, s, 10, true, w - 24);
    SetColor(cr, on ? kAccent : kHeading);
    TextInBox(cr, s, 19, on ? 1 : 0, w - 22, h);
    return;
  }
  Lamp(cr, w / 2.0, 8 + (on ? 0.5 : 0), 4.0, on, kAccent, kAccentDark);
  // the text lines are centred in the part below the lamp (y 14 to h)
  const double lineH = 10.5;
  double y = 14 + (h - 14 - lineH * lines.size()) / 2 + lineH - 2 + (on ? 1 : 0);
  SetColor(cr, on ? kAccent : kHeading);
  for (const auto& s : lines) {
    FitFont(cr, s, 9.5, true, w - 6);
    Text(cr, s, w / 2.0, y, 0.5);
    y += lineH;
  }
}

// A popup selector: its frame width and its choices, one frame each.
struct SelectorStrip {
  int w;
  std::vector<std::string> choices;
};

// The text of a selector runs from x 5 to 3 px before its drop-down mark, which starts at w - 11.
constexpr double kSelectorTextX = 5;
double SelectorTextWidth(int w) { return w - 11 - 3 - kSelectorTextX; }

// The font of the popup selectors: one size and weight for every choice of every selector, the
// largest up to 10.5 px at which each choice fits its selector; bold while that is 8.5 px or
// more, else regular. The selectors sit side by side in one row, so they share it.
struct SelectorFont {
  double size;
  bool bold;
};

SelectorFont FitSelectorFont(cairo_t* cr, const std::vector<SelectorStrip>& selectors) {
  for (bool bold : {true, false}) {
    double size = 10.5;
    for (const SelectorStrip& sel : selectors)
      for (const auto& c : sel.choices) {
        FitFont(cr, c, size, bold, SelectorTextWidth(sel.w));
        size = FontSize(cr);
      }
    if (size >= 8.5 || !bold) return {size, bold};
  }
  return {8.5, false};
}

// A popup selector frame: a value box with the choice text and a drop-down mark.
void Selector(cairo_t* cr, int w, int h, const std::string& text, const SelectorFont& f) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
  VerticalGradient(cr, 0, h, Hex(0x24272d), Hex(0x121316));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kFieldEdge);
  cairo_stroke(cr);
  // drop-down mark
  const double ax = w - 7.5, ay = h / 2.0;
  cairo_move_to(cr, ax - 3.5, ay - 2);
  cairo_line_to(cr, ax + 3.5, ay - 2);
  cairo_line_to(cr, ax, ay + 2.5);
  cairo_close_path(cr);
  SetColor(cr, kAccent);
  cairo_fill(cr);
  Font(cr, f.size, f.bold);
  SetColor(cr, kHeading);
  Text(cr, text, kSelectorTextX, h / 2.0 + CapHeight(cr) / 2);
}

// One frame of the Drive FX knob for normalized value v (0..1).
void Knob(cairo_t* cr, int size, double v) {
  const double c = size / 2.0;
  const double start = -kPi / 2 - 135.0 * kPi / 180.0;  // -135 degrees from straight up
  const double end = -kPi / 2 + 135.0 * kPi / 180.0;    // +135 degrees
  const double mid = -kPi / 2;                          // 0 dB, straight up
  const double a = start + (end - start) * v;
  const double trackR = 43.0;

  // scale ticks at -24, -12, 0, +12, +24 dB
  cairo_set_line_width(cr, 1.5);
  SetColor(cr, kDimText);
  for (int t = 0; t <= 4; ++t) {
    const double ta = start + (end - start) * t / 4.0;
    cairo_move_to(cr, c + std::cos(ta) * 47.0, c + std::sin(ta) * 47.0);
    cairo_line_to(cr, c + std::cos(ta) * 50.0, c + std::sin(ta) * 50.0);
    cairo_stroke(cr);
  }
  // track
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 5);
  SetColor(cr, Hex(0x30343b));
  cairo_arc(cr, c, c, trackR, start, end);
  cairo_stroke(cr);
  // value arc from 0 dB to the value
  if (std::fabs(a - mid) > 1e-6) {
    SetColor(cr, kAccent);
    if (a > mid) cairo_arc(cr, c, c, trackR, mid, a);
    else cairo_arc(cr, c, c, trackR, a, mid);
    cairo_stroke(cr);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // body
  cairo_arc(cr, c, c, 37, 0, 2 * kPi);
  VerticalGradient(cr, c - 37, c + 37, Hex(0x4a4f58), Hex(0x22252a));
  cairo_fill(cr);
  cairo_arc(cr, c, c, 37, 0, 2 * kPi);
  cairo_set_line_width(cr, 1);
  SetColor(cr, Hex(0x000000), 0.7);
  cairo_stroke(cr);
  // dark face, where the value text is drawn (text rectangle y 46..70 of the frame)
  cairo_arc(cr, c, c, 31, 0, 2 * kPi);
  SetColor(cr, Hex(0x141619));
  cairo_fill(cr);
  // pointer: a notch on the rim and a bright dot on the track
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  SetColor(cr, Hex(0xf4f4f4));
  cairo_move_to(cr, c + std::cos(a) * 32.0, c + std::sin(a) * 32.0);
  cairo_line_to(cr, c + std::cos(a) * 36.0, c + std::sin(a) * 36.0);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_arc(cr, c + std::cos(a) * trackR, c + std::sin(a) * trackR, 3.2, 0, 2 * kPi);
  SetColor(cr, Hex(0xffffff));
  cairo_fill(cr);
  // unit under the value text
  Font(cr, 8.5, true);
  SetColor(cr, kDimText);
  Text(cr, "dB", c, 80, 0.5);
}

// A link icon for the auto-link button.
void LinkIcon(cairo_t* cr, double cx, double cy, const Rgb& color) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, -kPi / 4);
  cairo_set_line_width(cr, 2);
  SetColor(cr, color);
  RoundRect(cr, -8, -3, 9, 6, 3);
  cairo_stroke(cr);
  RoundRect(cr, -1, -3, 9, 6, 3);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A section panel of a background.
void SectionPanel(cairo_t* cr, double x, double y, double w, double h) {
  RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 6);
  SetColor(cr, kSection);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kSectionEdge);
  cairo_stroke(cr);
}

// A section heading with a rule to its right, ending at x1.
void Heading(cairo_t* cr, const std::string& s, double x, double y, double x1) {
  Font(cr, 11, true);
  SetColor(cr, kAccent);
  Text(cr, s, x, y);
  const double rx = x + TextWidth(cr, s) + 8;
  if (rx < x1) {
    cairo_set_line_width(cr, 1);
    SetColor(cr, kSectionEdge);
    cairo_move_to(cr, rx, std::floor(y - 4) + 0.5);
    cairo_line_to(cr, x1, std::floor(y - 4) + 0.5);
    cairo_stroke(cr);
  }
}

// A small grey label, centred on cx with its baseline at y.
void Label(cairo_t* cr, const std::string& s, double cx, double y, double align = 0.5) {
  Font(cr, 8.5, true);
  SetColor(cr, kLabel);
  Text(cr, s, cx, y, align);
}

// The title strip shared by both backgrounds.
void TitleBar(cairo_t* cr, const std::string& role) {
  cairo_rectangle(cr, 0, 0, 424, 32);
  SetColor(cr, kTitleBar);
  cairo_fill(cr);
  cairo_move_to(cr, 0, 32.5);
  cairo_line_to(cr, 424, 32.5);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kSectionEdge);
  cairo_stroke(cr);
  Font(cr, 17, true);
  SetColor(cr, kHeading);
  Text(cr, "MEVOX", 12, 23);
  const double w = TextWidth(cr, "MEVOX");
  Font(cr, 8.5, false);
  SetColor(cr, kDimText);
  Text(cr, "level match", 12 + w + 7, 22);
  Font(cr, 11, true);
  SetColor(cr, kAccent);
  Text(cr, role, 412, 21, 1.0);
}

// Labels of the row at y 62 that both views show (mode, link channel, auto link),
// and the box of the link-channel menu at (98,62), 40 x 22.
void SharedRow(cairo_t* cr) {
  Label(cr, "MODE", 16 + 78 / 2.0, 57);
  Label(cr, "LINK", 98 + 40 / 2.0, 57);
  Label(cr, "AUTO", 140 + 22 / 2.0, 57);
  FieldBox(cr, 98, 62, 40, 22);
}

void Footer(cairo_t* cr) {
  Font(cr, 8, false);
  SetColor(cr, kDimText);
  Text(cr, "Mevox 1.9.0", 412, 604, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

void SenderBackground(cairo_t* cr) {
  SetColor(cr, kPanel);
  cairo_paint(cr);
  TitleBar(cr, "SENDER");
  SharedRow(cr);
  // the LED at (186,51), 28 x 28
  Label(cr, "LINK ACTIVE", 186 + 28 + 6, 69, 0.0);

  SectionPanel(cr, 8, 100, 408, 292);
  Heading(cr, "SENDER", 20, 124, 404);
  Font(cr, 11, false);
  SetColor(cr, kHeading);
  const char* lines[] = {
      "Insert this Mevox before the effects chain.",
      "Insert a second Mevox after the chain and set it to",
      "Receiver, on the same LINK channel, or press AUTO",
      "to link the pair. The LED lights while the receiver",
      "takes the signal.",
  };
  double y = 146;
  for (const char* s : lines) {
    Text(cr, s, 20, y);
    y += 16;
  }
  // signal flow: sender -> chain -> receiver
  const double by = 240, bh = 34;
  struct Box { double x, w; const char* text; bool accent; };
  const Box boxes[] = {{24, 100, "SENDER", true}, {162, 100, "FX CHAIN", false}, {300, 100, "RECEIVER", false}};
  for (const Box& b : boxes) {
    RoundRect(cr, b.x + 0.5, by + 0.5, b.w - 1, bh - 1, 4);
    SetColor(cr, b.accent ? kAccentDark : kFieldFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    SetColor(cr, b.accent ? kAccent : kFieldEdge);
    cairo_stroke(cr);
    Font(cr, 10.5, true);
    SetColor(cr, b.accent ? kAccent : kHeading);
    TextInBox(cr, b.text, b.x, by, b.w, bh);
  }
  for (double ax : {124.0, 262.0}) {
    cairo_set_line_width(cr, 1.5);
    SetColor(cr, kLabel);
    cairo_move_to(cr, ax + 4, by + bh / 2);
    cairo_line_to(cr, ax + 32, by + bh / 2);
    cairo_stroke(cr);
    cairo_move_to(cr, ax + 34, by + bh / 2);
    cairo_line_to(cr, ax + 28, by + bh / 2 - 4);
    cairo_line_to(cr, ax + 28, by + bh / 2 + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  Font(cr, 9.5, false);
  SetColor(cr, kLabel);
  Text(cr, "Metering and matching are set in the receiver's editor.", 212, 300, 0.5);

  // the show-help area (160,320)-(264,352)
  RoundRect(cr, 160.5, 320.5, 103, 31, 5);
  VerticalGradient(cr, 320, 352, kButtonTop, kButtonBottom);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  SetColor(cr, kAccent);
  cairo_stroke(cr);
  cairo_arc(cr, 180, 336, 7, 0, 2 * kPi);
  SetColor(cr, kAccent);
  cairo_fill(cr);
  Font(cr, 11, true);
  SetColor(cr, kInk);
  Text(cr, "?", 180, 340, 0.5);
  SetColor(cr, kHeading);
  Text(cr, "HELP", 194, 340);
  Footer(cr);
}

void ReceiverBackground(cairo_t* cr) {
  SetColor(cr, kPanel);
  cairo_paint(cr);
  TitleBar(cr, "RECEIVER");
  SharedRow(cr);
  Label(cr, "LATENCY", 163 + 74 / 2.0, 57);
  Label(cr, "PDC", 240 + 30 / 2.0, 57);
  Label(cr, "WINDOW ms", 272 + 66 / 2.0, 57);
  Label(cr, "METER", 342 + 80 / 2.0, 57);
  FieldBox(cr, 163, 62, 74, 22);  // Latency
  FieldBox(cr, 272, 62, 66, 22);  // RMS Window

  // display boxes: the six level displays draw their text into these rectangles
  auto display = [&](double l, double t, double r, double b) { FieldBox(cr, l, t, r - l, b - t); };

  // PRE-FX section: y 92..254
  SectionPanel(cr, 8, 92, 408, 162);
  Heading(cr, "PRE-FX", 16, 109, 262);
  Label(cr, "DIFF dB", 128, 124);
  Label(cr, "GAIN dB", 218, 124);
  Label(cr, "REF dBFS", 51, 136);
  FieldBox(cr, 16, 141, 70, 24);  // RefLevel
  display(94, 129, 162, 166);
  display(184, 129, 252, 166);
  Label(cr, "CURRENT", 128, 204);
  Label(cr, "MAX", 218, 204);
  Label(cr, "LEVEL", 51, 231);
  display(94, 209, 162, 246);
  display(184, 209, 252, 246);

  // drive / monitoring section: y 258..386
  SectionPanel(cr, 8, 258, 408, 128);
  Label(cr, "LINK", 42, 293, 0.0);      // beside the receiver LED at (10,275), 28 x 28
  Label(cr, "DRIVE FX", 146, 273);      // above the knob at (95,279)

  // POST-FX section: y 390..476
  SectionPanel(cr, 8, 390, 408, 86);
  Heading(cr, "POST-FX", 16, 408, 262);
  Label(cr, "DIFF dB", 128, 424);
  Label(cr, "GAIN dB", 218, 424);
  display(94, 429, 162, 466);
  display(184, 429, 252, 466);

  // match mode and snapshots: y 480..596
  SectionPanel(cr, 8, 480, 408, 116);
  Font(cr, 11, true);
  SetColor(cr, kAccent);
  Text(cr, "MATCH", 16, 508);
  Text(cr, "SNAPSHOT", 16, 571);
  Footer(cr);
}

// ---------------------------------------------------------------------------------------------
// Help page

// Returns false when the text runs past the bottom of the page.
bool HelpPage(cairo_t* cr, int w, int h) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
  SetColor(cr, Hex(0x101216));
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.5);
  SetColor(cr, kAccent);
  cairo_stroke(cr);

  Font(cr, 14, true);
  SetColor(cr, kAccent);
  Text(cr, "MEVOX HELP", 16, 26);
  Font(cr, 9, false);
  SetColor(cr, kDimText);
  Text(cr, "click anywhere to close", w - 16, 25, 1.0);

  const double textX = 88, textW = w - textX - 16, lineH = 13;
  double y = 52, lastBaseline = y;
  for (const HelpParagraph& p : kHelpParagraphs) {
    Font(cr, 10, true);
    SetColor(cr, kAccent);
    Text(cr, p.head, 16, y);
    Font(cr, 10, false);
    SetColor(cr, kHeading);
    for (const std::string& line : Wrap(cr, p.body, textW)) {
      Text(cr, line, textX, y);
      lastBaseline = y;
      y += lineH;
    }
    y += 7;
  }
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  return lastBaseline + font.descent <= h - 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "mevox_draw_images");
    return 2;
  }
  Writer out;
  out.dir = argv[1];
  std::error_code ec;
  fs::create_directories(out.dir, ec);
  if (ec) {
    std::fprintf(stderr, "mevox_draw_images: cannot create %s: %s\n", argv[1], ec.message().c_str());
    return 1;
  }

  out.Strip("background1.png", 424, 610, 1, [](cairo_t* cr, int) { SenderBackground(cr); });
  out.Strip("background2.png", 424, 610, 1, [](cairo_t* cr, int) { ReceiverBackground(cr); });

  out.Strip("drive_source_gain.png", 102, 102, 101, [](cairo_t* cr, int i) { Knob(cr, 102, i / 100.0); });

  // Frame k + 1 shows choice k, in the order of the parameter's value texts.
  SelectorStrip pluginMode{78, {}};
  for (int role = 0; role < kNumLinkRoles; ++role)
    pluginMode.choices.emplace_back(PluginModeText(role));
  SelectorStrip measureMode{80, {}};
  for (int mode = 0; mode < kNumMeasureModes; ++mode) measureMode.choices.emplace_back(MeasureModeText(mode));
  SelectorFont selectorFont{};
  {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    selectorFont = FitSelectorFont(cr, {pluginMode, measureMode});
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }
  auto selector = [&out, &selectorFont](const char* name, const SelectorStrip& strip) {
    out.Strip(name, strip.w, 22, static_cast<int>(strip.choices.size()), [&](cairo_t* cr, int i) {
      Selector(cr, strip.w, 22, strip.choices[static_cast<size_t>(i)], selectorFont);
    });
  };
  selector("selector_plugin_mode.png", pluginMode);
  selector("selector_rms_mode.png", measureMode);

  auto field = [](int w, int h) { return [w, h](cairo_t* cr, int) { FieldBox(cr, 0, 0, w, h); }; };
  out.Strip("simple_parameter.png", 74, 22, 1, field(74, 22));
  out.Strip("simple_parameter1.png", 40, 22, 1, field(40, 22));
  out.Strip("simple_parameter2.png", 66, 22, 1, field(66, 22));
  out.Strip("simple_parameter3.png", 70, 24, 1, field(70, 24));

  auto button = [](int w, int h, const char* label, double size) {
    return [=](cairo_t* cr, int i) { TextButton(cr, w, h, i == 1, label, size); };
  };
  out.Strip("reset_button.png", 44, 32, 2, button(44, 32, "RESET", 9.5));
  out.Strip("balance_button.png", 84, 36, 2, button(84, 36, "BALANCE", 11));
  out.Strip("sto_button.png", 56, 30, 2, button(56, 30, "STORE", 10.5));
  out.Strip("clr_button.png", 56, 30, 2, button(56, 30, "CLEAR", 10.5));

  // PDC: frame 2 while a measurement runs, shown lit.
  out.Strip("pdc.png", 30, 22, 2, [](cairo_t* cr, int i) {
    if (i == 0) {
      TextButton(cr, 30, 22, false, "PDC", 9.5);
      return;
    }
    RoundRect(cr, 0.5, 0.5, 29, 21, 4);
    SetColor(cr, kAccent);
    cairo_fill(cr);
    Font(cr, 9.5, true);
    SetColor(cr, kInk);
    TextInBox(cr, "PDC", 0, 1, 30, 22);
  });

  out.Strip("autolink_button.png", 22, 22, 2, [](cairo_t* cr, int i) {
    ButtonBody(cr, 22, 22, i == 1);
    LinkIcon(cr, 11, 11 + (i == 1 ? 1 : 0), i == 1 ? kAccent : kHeading);
  });

  out.Strip("transmitter_led.png", 28, 28, 2, [](cairo_t* cr, int i) { Led(cr, 28, i == 1); });
  out.Strip("receiver_led.png", 28, 28, 2, [](cairo_t* cr, int i) { Led(cr, 28, i == 1); });

  out.Strip("active.png", 70, 26, 2, [](cairo_t* cr, int i) { LampSwitch(cr, 70, 26, i == 1, {"ACTIVE"}, false); });
  out.Strip("m_inv.png", 70, 32, 2, [](cairo_t* cr, int i) { LampSwitch(cr, 70, 32, i == 1, {"INVERSE"}, false); });
  // The two switches in the corner of the drive panel keep clear of its edge (see the top).
  auto panelSwitch = [](std::vector<std::string> lines) {
    return [lines](cairo_t* cr, int i) {
      cairo_translate(cr, 0, 3);
      LampSwitch(cr, 48, 41, i == 1, lines, true);
    };
  };
  out.Strip("deltamonitor.png", 48, 44, 2, panelSwitch({"DELTA"}));
  out.Strip("disable_pregain_storage.png", 48, 44, 2, panelSwitch({"NO", "STORE"}));

  // A/B: frame 1 pre-FX (value 0), frame 2 post-FX (value 1).
  out.Strip("ab.png", 64, 44, 2, [](cairo_t* cr, int i) {
    ButtonBody(cr, 64, 44, false);
    Font(cr, 9, true);
    SetColor(cr, kLabel);
    Text(cr, "A/B", 32, 13, 0.5);
    const char* names[] = {"PRE", "POST"};
    for (int k = 0; k < 2; ++k) {
      const double x = 4 + k * 29, y = 18, w = 27, h = 21;
      const bool lit = (k == i);
      RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
      SetColor(cr, lit ? kAccent : kFieldFill);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      SetColor(cr, lit ? kAccent : kFieldEdge);
      cairo_stroke(cr);
      FitFont(cr, names[k], 9, true, w - 3);
      SetColor(cr, lit ? kInk : kDimText);
      TextInBox(cr, names[k], x, y, w, h);
    }
  });

  // Match Mode buttons: frame 1 unselected, frame 2 selected.
  auto matchButton = [](const char* label) {
    return [label](cairo_t* cr, int i) {
      if (i == 0) {
        ButtonBody(cr, 70, 32, false);
        FitFont(cr, label, 10.5, true, 64);
        SetColor(cr, kHeading);
        TextInBox(cr, label, 0, 0, 70, 32);
        return;
      }
      RoundRect(cr, 0.5, 0.5, 69, 31, 4);
      VerticalGradient(cr, 0, 32, Hex(0xf6b955), Hex(0xd98f22));
      cairo_fill(cr);
      FitFont(cr, label, 10.5, true, 64);
      SetColor(cr, kInk);
      TextInBox(cr, label, 0, 1, 70, 32);
    };
  };
  out.Strip("m_manual.png", 70, 32, 2, matchButton("MANUAL"));
  out.Strip("m_auto.png", 70, 32, 2, matchButton("AUTO"));
  out.Strip("m_gstg.png", 70, 32, 2, matchButton("GAIN STG"));

  // Snapshot buttons: frame 1 empty, frame 2 filled, frame 3 selected.
  for (int n = 1; n <= 4; ++n) {
    const std::string num = std::to_string(n);
    out.Strip("ss" + num + ".png", 36, 30, 3, [num](cairo_t* cr, int i) {
      const bool selected = (i == 2);
      RoundRect(cr, 0.5, 0.5, 35, 29, 4);
      if (selected) VerticalGradient(cr, 0, 30, Hex(0xf6b955), Hex(0xd98f22));
      else VerticalGradient(cr, 0, 30, kButtonTop, kButtonBottom);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      SetColor(cr, selected ? kAccent : kButtonEdge);
      cairo_stroke(cr);
      Font(cr, 13, true);
      SetColor(cr, selected ? kInk : (i == 1 ? kHeading : kDimText));
      TextInBox(cr, num, 0, 0, 36, 30);
      if (i == 1) {  // filled: a green mark in the corner
        cairo_arc(cr, 29, 7, 2.8, 0, 2 * kPi);
        SetColor(cr, kLedOn);
        cairo_fill(cr);
      }
    });
  }

  out.Strip("help_page.png", 400, 470, 1, [&out](cairo_t* cr, int) {
    if (HelpPage(cr, 400, 470)) return;
    std::fprintf(stderr, "mevox_draw_images: help_page.png: the text does not fit the page\n");
    ++out.failures;
  });

  return out.failures == 0 ? 0 : 1;
}
