#include "host/script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool LineError(int line, const std::string& message, std::string* error) {
  *error = std::to_string(line) + ": " + message;
  return false;
}

namespace {

// The length of the digits at text[i].
size_t Digits(const std::string& text, size_t i) {
  size_t n = 0;
  while (i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '9') ++n;
  return n;
}

bool IsDecimal(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t whole = Digits(text, i);
  i += whole;
  size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    fraction = Digits(text, i + 1);
    i += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponent = Digits(text, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == text.size();
}

}  // namespace

bool ParseDouble(const std::string& text, double* value) {
  if (!IsDecimal(text)) return false;
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  // Out of range either way: an overflow, or an underflow that lost the value.
  if (errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseInt(const std::string& text, long long* value) {
  double v = 0.0;
  long long magnitude = 0;
  // Below 2^53, so that a whole number's digits never round to a neighbour.
  if (!ParseDouble(text, &v) || !ToCount(std::fabs(v), kMaxExactCount - 1, &magnitude))
    return false;
  *value = v < 0.0 ? -magnitude : magnitude;
  return true;
}

std::string Echo(const std::string& text) {
  // Control characters (C0, DEL, and C1 as UTF-8 writes them) are shown, never sent: a word
  // from a file could otherwise move the cursor or clear the terminal the message goes to.
  // The cut counts what is shown, so an escaped word stays as short as a plain one, and it
  // falls between characters, never inside one.
  std::string shown;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
    char code[16];
    size_t taken = 1;
    if (c1) {
      std::snprintf(code, sizeof code, "\\xc2\\x%02x", next);
      taken = 2;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(code, sizeof code, "\\x%02x", c);
    } else {
      // Continuation bytes are 10xxxxxx.
      while (i + taken < text.size() &&
             (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80)
        ++taken;
    }
    const bool plain = !c1 && c >= 0x20 && c != 0x7F;
    const size_t length = plain ? taken : std::strlen(code);
    if (shown.size() + length > kEchoChars) break;
    if (plain) shown.append(text, i, taken);
    else shown += code;
    i += taken;
  }
  if (i < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

std::string UnknownName(const char* kind, const std::string& name) {
  return std::string("unknown ") + kind + " '" + Echo(name) + "'";
}

std::string TakenName(const char* kind, const std::string& name) {
  return std::string(kind) + " '" + Echo(name) + "' exists already";
}

std::string NotAPlugin(const std::string& name) {
  return "'" + Echo(name) + "' is not a plug-in instance";
}

std::string WordsSaid(const ScriptLine& line, size_t first) {
  std::string said;
  for (size_t i = first; i < line.words.size(); ++i) {
    const ScriptWord& word = line.words[i];
    said += (i > first ? " " : "") + (word.quoted ? "\"" + Echo(word.text) + "\"" : Echo(word.text));
  }
  return said;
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
