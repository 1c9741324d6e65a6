/*
 * Decodes PNG files into premultiplied cairo surfaces and shares them through a process-wide map
 * keyed by resource id. LoadCachedBitmap looks the id up under the cache mutex, calls
 * DecodePngFile on a miss and returns a strip that borrows the cached surface. Frame sizes are
 * worked out from the strip's own fields, so they need no lock.
 */
#include "kit/ibitmap.h"

#include <cairo.h>
#include <png.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct CachedImage {
  cairo_surface_t* surface;
  int width, height;
};

// Both live for the whole process and are never destroyed, so strips held by objects that are
// destroyed late (static instances) still point at live surfaces.
std::recursive_mutex& CacheMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

std::map<int, CachedImage>& Cache() {
  static std::map<int, CachedImage>* cache = new std::map<int, CachedImage>;
  return *cache;
}

std::atomic<int> gDecodeCount{0};

// Adding 127 before the division rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101,
// where plain truncation would give 100. No result exceeds the alpha, as premultiplied pixels
// require.
inline uint32_t Premultiply(uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  if (a == 255) return pixel;
  if (a == 0) return 0;
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale((pixel >> 16) & 0xff) << 16) | (scale((pixel >> 8) & 0xff) << 8) |
         scale(pixel & 0xff);
}

}  // namespace

// Truncates twice: 201 pixels at scale 2 are 100 units, and 3 frames side by side are 33 units
// each. A scale of 0 or less counts as 1.
int IBitmapStrip::FrameWidth() const {
  int w = mScaleX > 0.0 ? static_cast<int>(mPixelWidth / mScaleX) : mPixelWidth;
  if (mHorizontalStrip && mFrameCount > 0) w /= mFrameCount;
  return w;
}

int IBitmapStrip::FrameHeight() const {
  int h = mScaleY > 0.0 ? static_cast<int>(mPixelHeight / mScaleY) : mPixelHeight;
  if (!mHorizontalStrip && mFrameCount > 0) h /= mFrameCount;
  return h;
}

cairo_surface_t* DecodePngFile(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;

  // cairo's ARGB32 is a native-endian 32-bit word 0xAARRGGBB.
  const uint32_t probe = 1;
  unsigned char firstByte;
  std::memcpy(&firstByte, &probe, 1);
  // On a little-endian machine the lowest byte comes first, so the word 0xAARRGGBB lies in memory
  // as B, G, R, A.
  image.format = firstByte == 1 ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  // cairo returns -1 for a width it cannot handle; no surface is then created.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  cairo_surface_t* surface =
      stride > 0 ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height) : nullptr;
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    if (surface) cairo_surface_destroy(surface);
    png_image_free(&image);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int surfaceStride = cairo_image_surface_get_stride(surface);
  // The row stride counts components, which are bytes for 8-bit output.
  if (!png_image_finish_read(&image, nullptr, data, surfaceStride, nullptr)) {
    png_image_free(&image);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // libpng gives straight alpha for 8-bit output; cairo wants it premultiplied.
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * surfaceStride);
    for (int x = 0; x < width; ++x) row[x] = Premultiply(row[x]);
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

IBitmapStrip LoadCachedBitmap(int id, const std::string& pngPath, int frames) {
  IBitmapStrip strip;
  strip.mResourceId = id;
  // The frame count belongs to the strip, not the cache, so two loads of one id may divide the
  // same image differently.
  strip.mFrameCount = frames < 1 ? 1 : frames;

  // Held through the decode, so two threads asking for the same new id decode it once.
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  auto found = Cache().find(id);
  if (found == Cache().end()) {
    cairo_surface_t* surface = DecodePngFile(pngPath);
    if (!surface) return strip;
    ++gDecodeCount;
    CachedImage image{surface, cairo_image_surface_get_width(surface),
                      cairo_image_surface_get_height(surface)};
    found = Cache().emplace(id, image).first;
  }
  strip.mSurface = found->second.surface;
  strip.mPixelWidth = found->second.width;
  strip.mPixelHeight = found->second.height;
  return strip;
}

bool BitmapCacheHolds(int id) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  return Cache().count(id) != 0;
}

int BitmapCacheDecodeCount() { return gDecodeCount.load(); }
