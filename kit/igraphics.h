#pragma once
// Placeholder of the graphics context until the drawing side lands.
#include <string>

class IPlugBase;

class IGraphics {
 public:
  IGraphics(IPlugBase* owner, int width, int height, int fps)
      : mOwner(owner), mWidth(width), mHeight(height), mFps(fps <= 0 ? 25 : fps) {}
  virtual ~IGraphics() = default;
  void StopRefreshThread() {}
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

  IPlugBase* mOwner;
  std::string mBundleIdent;

 private:
  int mWidth, mHeight, mFps;
};

class IGraphicsMac : public IGraphics {
 public:
  using IGraphics::IGraphics;
};
