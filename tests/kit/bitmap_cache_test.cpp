// The process-wide bitmap cache and the bundle's resource folder.
#include <gtest/gtest.h>

#include <memory>

#include "kit/bundle_registry.h"
#include "kit/ibitmap.h"
#include "kit/kit_controls.h"
#include "support/test_plug.h"

namespace {

// Checks how an editor turns a bundle identifier into a resource folder, and how images from that
// folder are decoded, cached by id and cut into frames. The fixture registers a test bundle and
// hands its identifier to an editor; tests then write a PNG into the bundle's resources and load
// it through the editor. The cache is shared by the whole process and outlasts a single test, so
// loads take their id from FreshBitmapId() and decode counts are compared with an earlier reading.
constexpr const char* kIdent = "test.kit.bitmaps";

class BitmapCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle = std::make_unique<TestBundle>(kIdent);
    folder = bundle->Folder();
    resources = bundle->Resources();
    plug = std::make_unique<TestPlug>();
    g = MakeEditor(plug.get());
    // Must be set before a test asks for a folder or loads a bitmap, because the folder is looked
    // up from this identifier.
    g->mBundleIdent = kIdent;
  }
  // Declared ahead of plug, so members are destroyed with the plug-in first and the bundle after
  // it.
  std::unique_ptr<TestBundle> bundle;
  std::string folder, resources;
  std::unique_ptr<TestPlug> plug;
  IGraphics* g = nullptr;
};

TEST_F(BitmapCacheTest, BundleFolderComesFromTheRegistry) {
  EXPECT_EQ(g->BundleFolderPath(), folder);
  EXPECT_EQ(g->ResourceFolderPath(), folder + "/Contents/Resources");
  EXPECT_EQ(BundleFolderForIdent(kIdent), folder);
  EXPECT_EQ(BundleFolderForIdent("test.kit.unknown"), "");
}

// The registry itself answers an unknown identifier with an empty string; the editor then falls
// back to the bundle directory fixed at build time.
TEST_F(BitmapCacheTest, UnregisteredIdentUsesTheBuildBundle) {
  g->mBundleIdent = "test.kit.unknown";
  EXPECT_EQ(g->BundleFolderPath(), std::string(MEVOX_BUNDLE_DIR));
}

TEST_F(BitmapCacheTest, FileNameIsTheResourceNamedByItsLastComponent) {
  ASSERT_TRUE(WriteStripPng(resources + "/knob.png", 8, 6, {IColor(255, 255, 0, 0)}));
  // The file sits directly in the resource folder, so the load succeeds only because the
  // directories "resources/img/" in the name are dropped.
  const IBitmapStrip strip = g->LoadBitmapResource(FreshBitmapId(), "resources/img/knob.png", 1);
  EXPECT_TRUE(strip.IsValid());
  EXPECT_EQ(strip.mPixelWidth, 8);
  EXPECT_EQ(strip.mPixelHeight, 6);
}

TEST_F(BitmapCacheTest, SameIdIsDecodedOnce) {
  ASSERT_TRUE(WriteStripPng(resources + "/reset_button.png", 20, 10,
                            {IColor(255, 255, 0, 0), IColor(255, 0, 255, 0)}));
  const int id = FreshBitmapId();
  const int before = BitmapCacheDecodeCount();
  const IBitmapStrip first = g->LoadBitmapResource(id, "resources/img/reset_button.png", 2);
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(BitmapCacheDecodeCount(), before + 1);
  EXPECT_TRUE(BitmapCacheHolds(id));

  // A second graphics context (another instance) finds it in the cache, even when the file
  // has gone in the meantime.
  std::remove((resources + "/reset_button.png").c_str());
  TestPlug other;
  IGraphics* otherEditor = MakeEditor(&other);
  const IBitmapStrip second = otherEditor->LoadBitmapResource(id, "resources/img/reset_button.png", 2);
  EXPECT_EQ(BitmapCacheDecodeCount(), before + 1);
  // The same surface pointer, not merely equal pixels, shows that both editors share one decoded
  // image.
  EXPECT_EQ(second.mSurface, first.mSurface);
  EXPECT_EQ(second.mResourceId, id);
}

TEST_F(BitmapCacheTest, FrameSizesOfAVerticalStrip) {
  std::vector<IColor> frames(101, IColor(255, 10, 20, 30));
  ASSERT_TRUE(WriteStripPng(resources + "/drive_source_gain.png", 102, 102, frames));
  const IBitmapStrip strip = g->LoadBitmapResource(FreshBitmapId(), "resources/img/drive_source_gain.png", 101);
  ASSERT_TRUE(strip.IsValid());
  EXPECT_EQ(strip.mFrameCount, 101);
  EXPECT_EQ(strip.mPixelWidth, 102);
  // 101 frames of 102 pixels are stacked to 10302 rows, and dividing by the frame count gives 102
  // back.
  EXPECT_EQ(strip.mPixelHeight, 102 * 101);
  EXPECT_FALSE(strip.mHorizontalStrip);
  EXPECT_EQ(strip.FrameWidth(), 102);
  EXPECT_EQ(strip.FrameHeight(), 102);
  // Right and bottom are the corner plus the frame size: 95 + 102 = 197 and 279 + 102 = 381.
  EXPECT_EQ(FrameRectAt(strip, 95, 279), IRECT(95, 279, 197, 381));
}

// The size is divided by the scale and truncated first, then divided by the frame count as
// integers, and only along the axis on which the frames lie.
TEST(BitmapStripTest, FrameSizeRuleWithScaleAndHorizontalStrips) {
  IBitmapStrip strip;
  strip.mPixelWidth = 90;
  strip.mPixelHeight = 61;
  strip.mFrameCount = 2;
  EXPECT_EQ(strip.FrameWidth(), 90);
  EXPECT_EQ(strip.FrameHeight(), 30);  // 61 / 2 truncated
  strip.mScaleX = 2.0;
  strip.mScaleY = 2.0;
  EXPECT_EQ(strip.FrameWidth(), 45);
  EXPECT_EQ(strip.FrameHeight(), 15);  // int(30.5) / 2
  strip.mHorizontalStrip = true;
  // Now the width is split: 90 / 2.0 = 45, then 45 / 2 truncates to 22, while the height stays at
  // int(30.5) = 30.
  EXPECT_EQ(strip.FrameWidth(), 22);
  EXPECT_EQ(strip.FrameHeight(), 30);
}

TEST_F(BitmapCacheTest, MissingImageGivesAnInvalidStripThatDrawsNothing) {
  const int id = FreshBitmapId();
  // A file left by an earlier run would make the load succeed, so it is removed first.
  std::remove((resources + "/not_there.png").c_str());
  const IBitmapStrip strip = g->LoadBitmapResource(id, "resources/img/not_there.png", 2);
  EXPECT_FALSE(strip.IsValid());
  EXPECT_EQ(strip.mFrameCount, 2);
  EXPECT_FALSE(BitmapCacheHolds(id));
  auto* control = new IBitmapControl(plug.get(), 10, 10, -1, strip);
  EXPECT_TRUE(control->mDrawRect.Empty());
  // The blue backdrop is the probe: the pixel at the control's corner must still be blue after
  // painting.
  g->AddBackdropPanel(IColor(255, 0, 0, 255));
  g->AddControl(control);
  g->PaintAll();
  EXPECT_FALSE(g->DrawBitmapFrame(strip, IRECT(0, 0, 10, 10), 1, IChannelBlend()));
  EXPECT_EQ(Blue(g->PixelAt(10, 10)), 255);

  // Not cached: once the file exists the same id loads.
  ASSERT_TRUE(WriteStripPng(resources + "/not_there.png", 4, 4, {IColor(255, 1, 2, 3)}));
  EXPECT_TRUE(g->LoadBitmapResource(id, "resources/img/not_there.png", 1).IsValid());
}

TEST_F(BitmapCacheTest, NotAPngGivesAnInvalidStrip) {
  FILE* f = std::fopen((resources + "/broken.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not a png", f);
  std::fclose(f);
  EXPECT_FALSE(g->LoadBitmapResource(FreshBitmapId(), "broken.png", 1).IsValid());
}

TEST_F(BitmapCacheTest, DecodedPixelsArePremultiplied) {
  ASSERT_TRUE(WriteStripPng(resources + "/half.png", 2, 2, {IColor(128, 255, 0, 0)}));
  cairo_surface_t* s = DecodePngFile(resources + "/half.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
  const uint32_t p = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  // Alpha is kept as written, while red is scaled by it: 255 * 128 / 255 = 128, with 1 allowed for
  // rounding.
  EXPECT_EQ(Alpha(p), 128);
  EXPECT_NEAR(Red(p), 128, 1);
  EXPECT_EQ(Green(p), 0);
  // The caller owns the surface returned by DecodePngFile and has to release it.
  cairo_surface_destroy(s);
}

}  // namespace
