/*
 * Formats text in two passes, measuring first and then writing.
 */
#include "kit/wdl_string.h"

#include <cstdio>

void WDL_String::SetFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf leaves its va_list unusable, so each pass needs its own.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    mText.clear();
  } else {
    mText.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(&mText[0], mText.size(), format, args);
    mText.resize(static_cast<size_t>(length));
  }
  va_end(args);
}
