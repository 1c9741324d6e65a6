// Drawing into the offscreen picture: bitmap frames and their opacity, text placement, the
// redraw tick and saving the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "kit/ibitmap.h"
#include "kit/kit_controls.h"
#include "support/test_plug.h"

namespace {

// The test bundle and g->mBundleIdent must carry the same identifier, or the strip written into
// the bundle would not be the one that g looks up.
constexpr const char* kIdent = "test.kit.drawing";

// Gives each test an editor plus a bundle on disk that holds one strip of three plain colours, so
// a single pixel tells which frame was drawn. EditorTest::SetUp has to run first because g is used
// right after it.
class DrawingTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    bundle = std::make_unique<TestBundle>(kIdent);
    folder = bundle->Folder();
    g->mBundleIdent = kIdent;
    // Frame 1 opaque red, frame 2 opaque green, frame 3 opaque blue; 10 by 8 each.
    WriteStripPng(folder + "/Contents/Resources/rgb.png", 10, 8,
                  {IColor(255, 255, 0, 0), IColor(255, 0, 255, 0), IColor(255, 0, 0, 255)});
    // The path asked for is not the path written: the file lies in Contents/Resources, so the
    // lookup has to find it there by its file name. The 3 is the frame count, which splits the
    // picture into frames of 10 by 8.
    strip = g->LoadBitmapResource(7201, "resources/img/rgb.png", 3);
  }
  // Counts pixels of the picture inside and outside r that are not black.
  void CountLit(const IRECT& r, int* inside, int* outside) {
    *inside = *outside = 0;
    for (int y = 0; y < g->Height(); ++y)
      for (int x = 0; x < g->Width(); ++x) {
        // The ground is opaque black, so only the colour channels count; alpha is 255 there too
        // and would make every pixel look lit.
        const uint32_t p = g->PixelAt(x, y);
        if (Red(p) + Green(p) + Blue(p) == 0) continue;
        (r.Contains(x, y) ? *inside : *outside) += 1;
      }
  }
  std::unique_ptr<TestBundle> bundle;
  std::string folder;
  IBitmapStrip strip;
};

TEST_F(DrawingTest, ThePictureHasTheEditorsSize) {
  EXPECT_EQ(g->Width(), 424);
  EXPECT_EQ(g->Height(), 610);
  EXPECT_EQ(g->FPS(), 25);
  g->PaintAll();
  // The last pixel inside is opaque black after a full paint. One column further, at x = 424, the
  // read is outside the picture and gives 0 instead of touching memory beyond the row.
  EXPECT_EQ(g->PixelAt(423, 609), 0xff000000u);
  EXPECT_EQ(g->PixelAt(424, 0), 0u);
}

TEST_F(DrawingTest, BitmapControlShowsTheFrameOfItsValue) {
  ASSERT_TRUE(strip.IsValid());
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  // The control takes its size from one frame: 10 by 8 at (20, 30) ends at (30, 38). Right and
  // bottom are exclusive, so the pixels at x = 30 and y = 38 below stay black.
  EXPECT_EQ(c->mDrawRect, IRECT(20, 30, 30, 38));
  g->AddControl(c);
  g->PaintAll();
  EXPECT_EQ(g->PixelAt(20, 30), 0xffff0000u);
  EXPECT_EQ(g->PixelAt(29, 37), 0xffff0000u);
  EXPECT_EQ(g->PixelAt(30, 37), 0xff000000u);
  EXPECT_EQ(g->PixelAt(29, 38), 0xff000000u);
  // With three frames, 0.5 lies 0.5 * 2 = 1 step above the first frame, which gives frame 2, the
  // green one. Tick returns true because it had something to repaint.
  c->TakeValueFromPlug(0.5);
  EXPECT_EQ(c->FrameForValue(), 2);
  EXPECT_TRUE(g->Tick());
  EXPECT_EQ(g->PixelAt(25, 34), 0xff00ff00u);
  c->TakeValueFromPlug(1.0);
  g->Tick();
  EXPECT_EQ(g->PixelAt(25, 34), 0xff0000ffu);
  EXPECT_FALSE(g->Tick());  // nothing changed
}

TEST_F(DrawingTest, FrameRoundsToTheNearerFrame) {
  auto* c = new IBitmapControl(plug.get(), 0, 0, -1, strip);
  // The value is scaled by the two steps between three frames: 0.24 gives 0.48 and stays at frame
  // 1, 0.25 gives exactly 0.5 and goes up to frame 2, 0.76 gives 1.52 and goes to frame 3.
  c->mNormValue = 0.24;
  EXPECT_EQ(c->FrameForValue(), 1);
  c->mNormValue = 0.25;
  EXPECT_EQ(c->FrameForValue(), 2);
  c->mNormValue = 0.76;
  EXPECT_EQ(c->FrameForValue(), 3);
  // This control was never passed to AddControl, so the test has to delete it itself.
  delete c;
}

TEST_F(DrawingTest, DimmedBitmapIsDrawnAtAQuarterOpacity) {
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  g->AddControl(c);
  g->PaintAll();
  c->Dim(true);
  // The tick must restore the ground before it draws the dimmed frame. Red at 0.25 over the full
  // red of the last paint would still be 255, not the 64 expected here.
  g->Tick();
  const uint32_t p = g->PixelAt(25, 34);
  EXPECT_NEAR(Red(p), 64, 1);  // red at 0.25 over black
  EXPECT_EQ(Green(p), 0);
  EXPECT_EQ(Alpha(p), 255);
  EXPECT_DOUBLE_EQ(c->mBlendSpec.mOpacity, 0.25);
  c->Dim(false);
  g->Tick();
  EXPECT_EQ(g->PixelAt(25, 34), 0xffff0000u);
  EXPECT_DOUBLE_EQ(c->mBlendSpec.mOpacity, 1.0);
}

TEST_F(DrawingTest, DrawBitmapFrameBlendsWithTheGivenOpacity) {
  g->PaintAll();
  ASSERT_TRUE(g->DrawBitmapFrame(strip, IRECT(100, 100, 110, 108), 3, IChannelBlend(0, 0.5)));
  const uint32_t p = g->PixelAt(105, 104);
  // Half of 255 is 127.5; the tolerance of 1 leaves the direction of rounding open.
  EXPECT_NEAR(Blue(p), 128, 1);
  EXPECT_EQ(Red(p), 0);
  // Out-of-range frames are held within 1..N.
  ASSERT_TRUE(g->DrawBitmapFrame(strip, IRECT(200, 100, 210, 108), 9, IChannelBlend()));
  // Frame 9 is drawn as frame 3, blue. The draw below uses the same rectangle, and its opaque red
  // for frame 0 covers the blue completely.
  EXPECT_EQ(g->PixelAt(205, 104), 0xff0000ffu);
  ASSERT_TRUE(g->DrawBitmapFrame(strip, IRECT(200, 100, 210, 108), 0, IChannelBlend()));
  EXPECT_EQ(g->PixelAt(205, 104), 0xffff0000u);
}

TEST_F(DrawingTest, HiddenControlIsNotPaintedAndTheAreaBelowIsRestored) {
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  g->AddControl(c);
  g->PaintAll();
  c->Conceal(true);
  // Concealing counts as a change, so the tick has work to do although the control itself no
  // longer paints; what it repaints is the ground.
  EXPECT_TRUE(g->Tick());
  EXPECT_EQ(g->PixelAt(25, 34), 0xff000000u);
  c->Conceal(false);
  g->Tick();
  EXPECT_EQ(g->PixelAt(25, 34), 0xffff0000u);
}

TEST_F(DrawingTest, OverlappingControlsRepaintInListOrder) {
  // AddControl's order is the painting order. The bitmap covers (20, 20) to (30, 28) of the panel,
  // so (25, 25) shows the bitmap and (5, 5) the bare panel.
  auto* below = new IPanelControl(plug.get(), IRECT(0, 0, 50, 50), IColor(255, 0, 0, 255));
  auto* above = new IBitmapControl(plug.get(), 20, 20, -1, strip);
  g->AddControl(below);
  g->AddControl(above);
  g->PaintAll();
  // Only the lower control changes; the one above it still covers its part.
  below->mColor = IColor(255, 0, 255, 0);
  // The colour was assigned directly to the field, so the control is marked by hand to have the
  // next tick repaint it.
  below->MarkChanged(false);
  g->Tick();
  EXPECT_EQ(g->PixelAt(5, 5), 0xff00ff00u);
  EXPECT_EQ(g->PixelAt(25, 25), 0xffff0000u);
}

TEST_F(DrawingTest, TextLandsInItsRectWithItsColour) {
  g->PaintAll();
  const IText style(21, IColor(255, 212, 212, 212), "Verdana", IText::kWeightBold,
                    IText::kAlignRight, IText::kVAlignCenter, 0, IText::kSmoothAntialiased);
  const IRECT r(94, 129, 162, 166);
  ASSERT_TRUE(g->DrawTextStyled(style, "-12.5", r));
  int inside = 0, outside = 0;
  CountLit(r, &inside, &outside);
  // A loose lower bound: the exact number of lit pixels depends on the font in use, but bold text
  // of this size has to light more than 50.
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  // Right-aligned: the right part of the rectangle carries ink, the far left does not.
  bool inkLeft = false;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.left + 5; ++x) inkLeft |= Red(g->PixelAt(x, y)) > 0;
  EXPECT_FALSE(inkLeft);
  // The brightest pixel is the style's colour.
  int brightest = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) brightest = std::max(brightest, Red(g->PixelAt(x, y)));
  // Antialiased edges mix 212 with black and come out darker, so only fully covered pixels reach
  // 212. A higher value would mean that the colour was changed on the way. Red alone is enough, as
  // the style is grey.
  EXPECT_EQ(brightest, 212);
}

// A control that draws its text into its own rectangle, as the level displays do.
class TextBox : public IControl {
 public:
  // The -1 ties the control to no parameter, so its text changes only through Show.
  TextBox(IPlugBase* plug, const IRECT& r, const IText& style) : IControl(plug, r, -1) {
    mTextStyle = style;
  }
  bool Paint(IGraphics* graphics) override {
    // The text goes out with the control's rectangle and without a width check here, so a text too
    // wide for the box reaches the drawing code as it is.
    return graphics->DrawTextStyled(mTextStyle, mText.c_str(), mDrawRect);
  }
  void Show(const char* text) {
    mText = text;
    MarkChanged(false);
  }
  std::string mText;
};

TEST_F(DrawingTest, TextTooWideForItsBoxLeavesNoInkOutsideWhenItChanges) {
  const IText style(20, IColor(255, 212, 212, 212), "Verdana", IText::kWeightBold,
                    IText::kAlignRight, IText::kVAlignCenter, 0, IText::kSmoothAntialiased);
  const IRECT r(94, 129, 162, 166);
  IRECT wide;
  // With the flag set, the call measures and fills in the rectangle the text would need, which may
  // reach beyond r. The assertion after it stops the test if the font is too narrow for the case,
  // since the checks below would then prove nothing.
  ASSERT_TRUE(g->DrawTextStyled(style, "-144.0", r, true, &wide));
  ASSERT_LT(wide.left, r.left);  // the case in point: wider than the box
  auto* box = new TextBox(plug.get(), r, style);
  g->AddControl(box);
  // A full repaint shows the wide text; the tick after the change repaints only the box.
  box->Show("-144.0");
  g->PaintAll();
  int inside = 0, outside = 0;
  CountLit(r, &inside, &outside);
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  box->Show("1.0");
  ASSERT_TRUE(g->Tick());
  // Ink left of the box from "-144.0" would survive this tick, because only the box is repainted.
  // A count of 0 outside therefore shows that the wide text never left the box.
  CountLit(r, &inside, &outside);
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

TEST_F(DrawingTest, TextAlignmentAndMeasuring) {
  const IRECT r(100, 300, 300, 400);
  IText style(16, IColor(255, 255, 255, 255), "Verdana", IText::kWeightBold, IText::kAlignCenter,
              IText::kVAlignTop);
  IRECT centred, left, right, bottom;
  ASSERT_TRUE(g->DrawTextStyled(style, "1.0", r, true, &centred));
  style.mAlign = IText::kAlignLeft;
  g->DrawTextStyled(style, "1.0", r, true, &left);
  style.mAlign = IText::kAlignRight;
  style.mVAlign = IText::kVAlignBottom;
  // Right and bottom alignment are measured together in this one rectangle, so the checks on
  // bottom cover both settings.
  g->DrawTextStyled(style, "1.0", r, true, &bottom);
  EXPECT_EQ(left.left, r.left);
  EXPECT_EQ(centred.top, r.top);
  // A text of odd width can't be centred exactly on whole pixels, hence the tolerance of one.
  EXPECT_NEAR((centred.left + centred.right) / 2.0, (r.left + r.right) / 2.0, 1.0);
  EXPECT_LE(bottom.right, r.right);
  EXPECT_GE(bottom.right, r.right - 1);
  EXPECT_LE(bottom.bottom, r.bottom + 1);
  // The rectangle is 100 pixels high, so a top edge more than 50 below r.top proves that the text
  // really moved to the lower half.
  EXPECT_GT(bottom.top, r.top + 50);
  // Measuring draws nothing.
  g->PaintAll();
  int inside = 0, outside = 0;
  CountLit(r, &inside, &outside);
  EXPECT_EQ(inside, 0);
  (void)right;
}

TEST_F(DrawingTest, EmptyTextDrawsNothing) {
  g->PaintAll();
  // An empty text and a null pointer both count as success: having nothing to draw is not a
  // failure.
  EXPECT_TRUE(g->DrawTextStyled(IText(), "", IRECT(0, 0, 100, 100)));
  EXPECT_TRUE(g->DrawTextStyled(IText(), nullptr, IRECT(0, 0, 100, 100)));
  EXPECT_EQ(g->PixelAt(50, 50), 0xff000000u);
}

TEST_F(DrawingTest, SavePngWritesAReadablePicture) {
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  g->AddControl(c);
  g->Tick();
  const std::string path = folder + "/editor.png";
  ASSERT_TRUE(g->SavePng(path.c_str()));

  png_image image;
  // libpng expects the structure zeroed and its version set before the read begins.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 424u);
  EXPECT_EQ(image.height, 610u);
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which computes the buffer size from the format.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  // Row 34, column 25 with four bytes a pixel: (34 * 424 + 25) * 4 = 57764. The bytes there are in
  // the order red, green, blue, alpha.
  const size_t at = (static_cast<size_t>(34) * 424 + 25) * 4;
  EXPECT_EQ(pixels[at], 255);
  EXPECT_EQ(pixels[at + 1], 0);
  EXPECT_EQ(pixels[at + 3], 255);

  // SavePng doesn't create missing folders; it reports failure, as it does for a null path.
  EXPECT_FALSE(g->SavePng((folder + "/no/such/folder/x.png").c_str()));
  EXPECT_FALSE(g->SavePng(nullptr));
}

TEST_F(DrawingTest, ValuesPushedFromAnotherThreadArePaintedAtTheNextTick) {
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  const int index = g->AddControl(c);
  g->PaintAll();
  // The thread addresses the control by its index and holds the state lock for both calls. Nothing
  // is painted here; the values wait for the tick below. GreyControl with false keeps the bitmap
  // at full opacity, which the exact blue at the end relies on.
  std::thread audio([&] {
    std::lock_guard<std::recursive_mutex> lock(plug->mStateLock);
    g->PushValueToControl(index, 1.0);
    g->GreyControl(index, false);
  });
  // Joined before the tick, so the pushed value is certain to be there when the tick looks for it.
  audio.join();
  g->Tick();
  EXPECT_EQ(g->PixelAt(25, 34), 0xff0000ffu);
}

}  // namespace
