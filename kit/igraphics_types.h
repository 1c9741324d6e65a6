#pragma once
// The small value records of the editor kit: colours, rectangles, mouse state, text styles and
// blends, plus RelaxedAtomic, the wrapper the kit uses for control state that the engine writes
// [any] (the audio thread among them) while [main] paints it. The records themselves are plain
// values, used on whichever thread holds them.
#include <atomic>
#include <cstring>

// A value read and written as a whole without ordering: each read sees some complete value
// that was written. Copyable (a copy takes the current value) and usable as the plain type.
template <typename T>
class RelaxedAtomic {
 public:
  RelaxedAtomic(T value = T()) : mValue(value) {}  // NOLINT: converts like the plain type
  RelaxedAtomic(const RelaxedAtomic& other) : mValue(other.Load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) {
    Store(other.Load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) {
    Store(value);
    return *this;
  }
  operator T() const { return Load(); }  // NOLINT: reads like the plain type
  T Load() const { return mValue.load(std::memory_order_relaxed); }
  void Store(T value) { mValue.store(value, std::memory_order_relaxed); }
  // Read-modify-write as one step (for the numeric types).
  RelaxedAtomic& operator+=(T delta) {
    T old = Load();
    while (!mValue.compare_exchange_weak(old, old + delta, std::memory_order_relaxed)) {
    }
    return *this;
  }
  RelaxedAtomic& operator-=(T delta) { return *this += -delta; }

 private:
  std::atomic<T> mValue;
};

// 8-bit channels, not premultiplied.
struct IColor {
  int alpha = 255, red = 0, green = 0, blue = 0;
  IColor() = default;
  IColor(int a, int r, int g, int b) : alpha(a), red(r), green(g), blue(b) {}
  bool operator==(const IColor& o) const {
    return alpha == o.alpha && red == o.red && green == o.green && blue == o.blue;
  }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

// A pixel rectangle; a point (x, y) lies inside when left <= x < right and top <= y < bottom.
struct IRECT {
  int left = 0, top = 0, right = 0, bottom = 0;
  IRECT() = default;
  IRECT(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int W() const { return right - left; }
  int H() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool Intersects(const IRECT& o) const {
    return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
  IRECT Intersect(const IRECT& o) const;
  IRECT Union(const IRECT& o) const;
  bool operator==(const IRECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

inline IRECT IRECT::Intersect(const IRECT& o) const {
  if (!Intersects(o)) return IRECT();
  return IRECT(left > o.left ? left : o.left, top > o.top ? top : o.top,
               right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
}

inline IRECT IRECT::Union(const IRECT& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRECT(left < o.left ? left : o.left, top < o.top ? top : o.top,
               right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
}

// Button and modifier state of one mouse event. Command is reported the way the Mac kit does:
// a left click with Command carries both leftButton and rightButton.
struct IMouseMod {
  bool leftButton = false;
  bool rightButton = false;  // right button, or Command
  bool shiftKey = false;
  bool controlKey = false;
  bool optionKey = false;
  bool wheelFlag = false;  // the event is a wheel event
};

// The graphics context's record of its most recent mouse event. Written on [main]; the engine
// reads it [any], so each field is read and written as a whole.
struct SharedMouseMod {
  RelaxedAtomic<bool> leftButton, rightButton, shiftKey, controlKey, optionKey, wheelFlag;

  SharedMouseMod& operator=(const IMouseMod& m) {
    leftButton = m.leftButton;
    rightButton = m.rightButton;
    shiftKey = m.shiftKey;
    controlKey = m.controlKey;
    optionKey = m.optionKey;
    wheelFlag = m.wheelFlag;
    return *this;
  }
  operator IMouseMod() const {  // NOLINT: a snapshot of the record
    IMouseMod m;
    m.leftButton = leftButton;
    m.rightButton = rightButton;
    m.shiftKey = shiftKey;
    m.controlKey = controlKey;
    m.optionKey = optionKey;
    m.wheelFlag = wheelFlag;
    return m;
  }
  void Clear() { *this = IMouseMod(); }
};

// How a picture is put onto what lies below it. Mode 0 draws the image honouring its alpha.
struct IChannelBlend {
  enum Mode { kBlendNone = 0, kBlendClobber = 1, kBlendAdd = 2, kBlendColorDodge = 3 };
  int mMode = kBlendNone;
  double mOpacity = 1.0;
  IChannelBlend() = default;
  explicit IChannelBlend(int mode, double opacity = 1.0) : mMode(mode), mOpacity(opacity) {}
};

// A text style. The face is a font family name handed to fontconfig (an uninstalled face such
// as "Verdana" falls back to the installed sans face). Trivially copyable, so a whole style can
// be copied bytewise.
struct IText {
  enum Weight { kWeightNormal = 0, kWeightBold = 1, kWeightItalic = 2 };
  enum Align { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
  enum VAlign { kVAlignTop = 0, kVAlignCenter = 1, kVAlignBottom = 2 };
  enum Smoothing { kSmoothDefault = 0, kSmoothNone = 1, kSmoothGray = 2, kSmoothAntialiased = 3 };
  static constexpr int kFaceLength = 32;

  char mFace[kFaceLength];
  int mPointSize;
  IColor mTextColor;
  int mWeight;
  int mAlign;
  int mVAlign;
  int mAngle;  // degrees, counter-clockwise
  int mSmoothing;
  IColor mEntryBackColor;  // text entry field
  IColor mEntryTextColor;

  // The kit's default style: 14 point "Arial", black, normal, centred both ways.
  IText(int pointSize = 14, const IColor& color = IColor(255, 0, 0, 0), const char* face = "Arial",
        int weight = kWeightNormal, int align = kAlignCenter, int valign = kVAlignCenter,
        int angle = 0, int smoothing = kSmoothDefault,
        const IColor& entryBack = IColor(255, 255, 255, 255),
        const IColor& entryText = IColor(255, 0, 0, 0))
      : mPointSize(pointSize),
        mTextColor(color),
        mWeight(weight),
        mAlign(align),
        mVAlign(valign),
        mAngle(angle),
        mSmoothing(smoothing),
        mEntryBackColor(entryBack),
        mEntryTextColor(entryText) {
    SetFace(face);
  }
  void SetFace(const char* face) {
    std::memset(mFace, 0, sizeof(mFace));
    if (face) std::strncpy(mFace, face, kFaceLength - 1);
  }
};
