#pragma once
// Growable UTF-8 text, as the kit hands it around. A plain value, [any]; it allocates, so not
// for [audio].
#include <cstdarg>
#include <string>

class WDL_String {
 public:
  WDL_String() = default;
  explicit WDL_String(const char* text) { Set(text); }

  void Set(const char* text) { mText = text ? text : ""; }
  void Append(const char* text) { if (text) mText += text; }
  void SetFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }

 private:
  std::string mText;
};
