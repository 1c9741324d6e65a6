#pragma once
// Images of the editor: IBitmapStrip, a picture of one or more frames, and the process-wide
// bitmap cache that decodes each PNG resource once per resource id.
//
// The cache keeps every decoded surface for the life of the process behind its own recursive
// mutex; strips are small value records that point into it, so copying a strip is cheap and a
// strip stays valid after the control or graphics context that loaded it is gone.
//
// Threads: the cache's operations are [any]; a strip is a plain value, drawn on [main].
#include <string>

typedef struct _cairo_surface cairo_surface_t;

struct IBitmapStrip {
  int mResourceId = -1;
  int mPixelWidth = 0;   // of the whole image
  int mPixelHeight = 0;  // of the whole image
  int mFrameCount = 1;
  double mScaleX = 1.0;  // pixels per drawn unit
  double mScaleY = 1.0;
  bool mHorizontalStrip = false;  // frames side by side; else stacked top to bottom
  // Decoded pixels: cairo ARGB32, premultiplied. Owned by the cache; null when loading failed.
  cairo_surface_t* mSurface = nullptr;

  bool IsValid() const { return mSurface != nullptr; }
  // Size of one frame in drawn units: the image size divided by the scale (truncated), the
  // width of a horizontal strip or else the height then divided by the frame count.
  int FrameWidth() const;
  int FrameHeight() const;
};

// [any] The strip of resource id: decoded from pngPath on the first successful load of the
// id, afterwards taken from the cache (pngPath is then not read). frames below 1 count as 1.
// A file that is missing or not a PNG yields an invalid strip and is not cached, so a later
// load may still succeed.
IBitmapStrip LoadCachedBitmap(int id, const std::string& pngPath, int frames);

// [any] Decodes a PNG file with libpng into a new ARGB32 premultiplied surface, owned by the
// caller; null on failure.
cairo_surface_t* DecodePngFile(const std::string& path);

// [any] For tests and diagnostics: whether id is cached, and how many files were decoded into
// the cache since the process started.
bool BitmapCacheHolds(int id);
int BitmapCacheDecodeCount();
