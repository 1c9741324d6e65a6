#include "editor/typed_value_entry.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "kit/icontrol.h"
#include "kit/iparam.h"

namespace {

// Optional sign, digits with at most one '.', up to the first character that does not fit.
// Independent of the C locale's decimal point.
double ReadDecimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole, fraction;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      (point ? fraction : whole) += c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (whole.empty() && fraction.empty()) return 0.0;
  const std::string clean = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
  double value = 0.0;
  const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // Too many digits for a double: an overflow reads as infinite (then clamped to the range like
  // any other value), an underflow as 0.
  if (result.ec == std::errc::result_out_of_range)
    value = whole.find_first_not_of('0') != std::string::npos
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  return negative ? -value : value;
}

}  // namespace

double ParseTypedNumber(const char* text) {
  std::string copy = text ? text : "";
  size_t letter = copy.find('k');
  if (letter == std::string::npos) letter = copy.find('K');
  if (letter == std::string::npos) return ReadDecimal(copy);
  copy[letter] = '.';
  return ReadDecimal(copy) * 1000.0;
}

void SetValueFromTypedText(IGraphics* graphics, IControl* control, IParam* param, const char* text) {
  (void)graphics;
  if (!param || !control) return;
  const double value = ParseTypedNumber(text);
  control->TakeValueFromUser(param->NormalizeValue(value));
}
