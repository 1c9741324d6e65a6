// The editor's images as the build draws them into the bundle, checked where the layout puts
// them: boxes under the value fields, switches inside their panel, one type in the selectors,
// and the help page's wording.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kit/ibitmap.h"
#include "resources/img/help_text.h"
#include "support/test_plug.h"

namespace {

// A decoded image of the bundle, read pixel by pixel (ARGB32, premultiplied).
class Image {
 public:
  explicit Image(const char* name)
      : mPath(std::string(MEVOX_BUNDLE_DIR) + "/Contents/Resources/" + name),
        mSurface(DecodePngFile(mPath), cairo_surface_destroy) {}
  bool Ok() const { return mSurface != nullptr; }
  const std::string& Path() const { return mPath; }
  int W() const { return cairo_image_surface_get_width(mSurface.get()); }
  int H() const { return cairo_image_surface_get_height(mSurface.get()); }
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= W() || y >= H()) return 0;
    const unsigned char* data = cairo_image_surface_get_data(mSurface.get());
    const int stride = cairo_image_surface_get_stride(mSurface.get());
    uint32_t pixel;
    std::memcpy(&pixel, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    return pixel;
  }

 private:
  std::string mPath;
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> mSurface;
};

#define ASSERT_IMAGE(image) ASSERT_TRUE((image).Ok()) << "cannot read " << (image).Path()

std::string Hex(uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", p);
  return text;
}

struct Field {
  const char* name;
  IRECT rect;
};

// A value field has a box like a level display's: the same fill inside and the same edge
// along its top and its left side.
void ExpectDisplayLikeBox(const Image& background, const Field& field) {
  const IRECT display(94, 129, 162, 166);  // the first level display
  const IRECT& r = field.rect;
  const uint32_t fill = background.At((display.left + display.right) / 2, (display.top + display.bottom) / 2);
  const uint32_t edge = background.At((display.left + display.right) / 2, display.top);
  EXPECT_EQ(Hex(background.At((r.left + r.right) / 2, (r.top + r.bottom) / 2)), Hex(fill)) << field.name;
  EXPECT_EQ(Hex(background.At((r.left + r.right) / 2, r.top)), Hex(edge)) << field.name;
  EXPECT_EQ(Hex(background.At((r.left + r.right) / 2, r.bottom - 1)), Hex(edge)) << field.name;
  EXPECT_EQ(Hex(background.At(r.left, (r.top + r.bottom) / 2)), Hex(edge)) << field.name;
  EXPECT_EQ(Hex(background.At(r.right - 1, (r.top + r.bottom) / 2)), Hex(edge)) << field.name;
}

TEST(EditorImages, BackgroundsDrawABoxUnderEveryValueFieldTheirViewShows) {
  const Image sender("background1.png"), receiver("background2.png");
  ASSERT_IMAGE(sender);
  ASSERT_IMAGE(receiver);
  const Field link{"Link", IRECT(98, 62, 138, 84)};
  for (const Field& f : {link, Field{"Latency", IRECT(163, 62, 237, 84)},
                         Field{"RMS Window", IRECT(272, 62, 338, 84)},
                         Field{"RefLevel", IRECT(16, 141, 86, 165)}})
    ExpectDisplayLikeBox(receiver, f);
  // The sender's view shows only the link channel of these; its display style is the
  // receiver's, whose displays the sender's background does not have.
  const uint32_t fill = receiver.At(128, 147);
  EXPECT_EQ(Hex(sender.At(118, 73)), Hex(fill));
  EXPECT_EQ(Hex(sender.At(118, 62)), Hex(receiver.At(118, 62)));
}

// Every pixel that a frame of the image at (x, y) draws lies over plain panel fill: inside
// the panel, clear of its edge and its rounded corners.
void ExpectOverPanelFill(const Image& background, const char* name, int frames, int x, int y,
                         uint32_t fill) {
  const Image image(name);
  ASSERT_IMAGE(image);
  const int h = image.H() / frames;
  int outside = 0;
  std::string first;
  for (int frame = 0; frame < frames; ++frame)
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < image.W(); ++px) {
        if (Alpha(image.At(px, frame * h + py)) == 0) continue;
        if (background.At(x + px, y + py) == fill) continue;
        if (outside++ == 0) first = std::to_string(x + px) + "," + std::to_string(y + py);
      }
  EXPECT_EQ(outside, 0) << name << " first at " << first;
}

TEST(EditorImages, DeltaAndNoStoreLieInsideTheirPanel) {
  const Image receiver("background2.png");
  ASSERT_IMAGE(receiver);
  const uint32_t fill = receiver.At(340, 380);  // the drive panel, below the switches
  ExpectOverPanelFill(receiver, "deltamonitor.png", 2, 365, 257, fill);
  ExpectOverPanelFill(receiver, "disable_pregain_storage.png", 2, 365, 306, fill);
}

// Selector frames: the drop-down mark is amber, the text light grey on a dark box.
bool IsMark(uint32_t p) { return Red(p) - Blue(p) > 48; }
bool IsText(uint32_t p) { return !IsMark(p) && Blue(p) > 0x50; }

TEST(EditorImages, BothSelectorsUseOneTypeThatKeepsClearOfTheMark) {
  const Image plugin("selector_plugin_mode.png"), measure("selector_rms_mode.png");
  ASSERT_IMAGE(plugin);
  ASSERT_IMAGE(measure);
  ASSERT_EQ(plugin.H() % 2, 0);
  ASSERT_EQ(measure.H() % 6, 0);
  const int h = plugin.H() / 2;
  ASSERT_EQ(measure.H() / 6, h);
  // "Receiver" (Plugin Mode, frame 2) and "RMS Summed" (Measure Mode, frame 1) start with the
  // same letter at the same place: in one type it is the same picture.
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 10; ++x) differing += plugin.At(x, h + y) != measure.At(x, y);
  EXPECT_EQ(differing, 0);
  // No choice runs into the drop-down mark: three clear columns at least.
  for (const Image* image : {&plugin, &measure})
    for (int frame = 0; frame < image->H() / h; ++frame) {
      int textRight = -1, markLeft = image->W();
      for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < image->W() - 2; ++x) {
          const uint32_t p = image->At(x, frame * h + y);
          if (IsMark(p)) markLeft = std::min(markLeft, x);
          else if (IsText(p)) textRight = std::max(textRight, x);
        }
      EXPECT_GT(textRight, 10) << image->Path() << " frame " << frame + 1;
      EXPECT_GT(markLeft - textRight, 3) << image->Path() << " frame " << frame + 1;
    }
}

// The help page says which changes reach every pair: those whose change the plug-in posts to
// the other link channels, and only those.
TEST(EditorImages, HelpPageNamesTheControlsWhoseShiftChangeReachesEveryPair) {
  std::string allPairs;
  for (const HelpParagraph& p : kHelpParagraphs)
    if (std::string(p.head) == "All pairs") allPairs = p.body;
  ASSERT_FALSE(allPairs.empty());
  for (const char* control : {"ACTIVE", "DRIVE FX", "A/B", "match mode", "DELTA", "NO STORE", "RESET", "BALANCE"})
    EXPECT_NE(allPairs.find(control), std::string::npos) << control;
  EXPECT_NE(allPairs.find("other controls act on this pair only"), std::string::npos);
  EXPECT_EQ(allPairs.find("on a control"), std::string::npos);
}

}  // namespace
