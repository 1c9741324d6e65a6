#include "host/script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool SplitScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error,
                 int* errorLine) {
  lines->clear();
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    ScriptLine line;
    line.number = number;
    size_t i = 0;
    while (i < raw.size()) {
      const char c = raw[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        const size_t close = raw.find('"', i + 1);
        if (close == std::string::npos) {
          *error = "unterminated quote";
          *errorLine = number;
          return false;
        }
        line.words.push_back({raw.substr(i + 1, close - i - 1), true});
        i = close + 1;
      } else {
        size_t j = i;
        while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t' && raw[j] != '"' &&
               raw[j] != '#')
          ++j;
        line.words.push_back({raw.substr(i, j - i), false});
        i = j;
      }
    }
    if (!line.words.empty()) lines->push_back(std::move(line));
    if (end == text.size()) break;
  }
  return true;
}

bool ParseInt(const std::string& text, long long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *value = v;
  return true;
}

bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno == ERANGE || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ToCount(double value, double limit, long long* count) {
  // Written so that NaN fails every comparison and is refused.
  if (!(value >= 0.0 && value <= limit && value <= kMaxExactCount) || value != std::floor(value))
    return false;
  *count = static_cast<long long>(value);
  return true;
}

std::string ShortestDecimal(double value) {
  char buffer[64];
  // Whole numbers read best without an exponent.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value == 0.0 ? 0.0 : value);
    return buffer;
  }
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}
