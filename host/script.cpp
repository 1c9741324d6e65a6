#include "host/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/limits.h"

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

namespace {

// The length of the well-formed UTF-8 character at text[i], with its code point in *code; 0
// when none starts there. Well-formed is Unicode's table of byte sequences: no overlong form,
// no surrogate, nothing past U+10FFFF, no sequence cut short.
size_t Utf8Character(const std::string& text, size_t i, char32_t* code) {
  const auto byte = [&](size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  char32_t value = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned b = byte(k);
    if (b < (k == 1 ? low : 0x80u) || b > (k == 1 ? high : 0xBFu)) return 0;
    value = (value << 6) | (b & 0x3Fu);
  }
  *code = value;
  return length;
}

// Characters a terminal shows as nothing or as a plain blank, or that reorder the text around
// them: spaces other than U+0020, zero-width and format characters, direction marks and
// overrides, fillers, variation selectors and tags.
bool Invisible(char32_t code) {
  static const struct {
    char32_t first, last;
  } kRanges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
      {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
      {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},
      {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const auto& range : kRanges)
    if (code >= range.first && code <= range.last) return true;
  return false;
}

}  // namespace

std::string Echo(const std::string& text) {
  // A word from a file could otherwise move the cursor, clear the terminal the message goes
  // to, or look like another word. The cut counts what is shown, so an escaped word stays as
  // short as a plain one, and it falls between characters, never inside one.
  std::string shown;
  size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const size_t length = Utf8Character(text, i, &code);
    // A byte that starts no character is shown alone; the bytes after it are read afresh.
    const bool escaped = length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F) ||
                         Invisible(code);
    const size_t taken = length == 0 ? 1 : length;
    std::string piece;
    if (escaped) {
      for (size_t k = 0; k < taken; ++k) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(text[i + k]));
        piece += byte;
      }
    } else {
      piece.assign(text, i, taken);
    }
    if (shown.size() + piece.size() > kEchoChars) break;
    shown += piece;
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

std::string NoEditor(const std::string& name) { return "'" + Echo(name) + "' has no editor"; }

std::string OutsideEditor(int x, int y, const std::string& name, int width, int height) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the editor of '" +
         Echo(name) + "' (" + std::to_string(width) + " by " + std::to_string(height) + ")";
}

std::string Writing(const std::string& track, const std::string& path) {
  return "track '" + Echo(track) + "' is writing " + Echo(path);
}

namespace {

// The edit distance of a and b, letters compared without case.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name closest to text, when one is close enough to be a slip of the keys (case, or about
// one letter in four); empty otherwise.
std::string Nearest(const std::vector<std::string>& names, const std::string& text) {
  std::string best;
  size_t bestDistance = std::max<size_t>(1, text.size() / 4) + 1;
  for (const std::string& name : names) {
    const size_t distance = Distance(name, text);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

int FindParam(const std::vector<std::string>& names, const ScriptWord& word, std::string* error) {
  long long index = -1;
  if (!word.quoted && ParseInt(word.text, &index)) {
    if (index >= 0 && index < static_cast<long long>(names.size())) return static_cast<int>(index);
    *error = "no parameter " + Echo(word.text);
    return -1;
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == word.text) return static_cast<int>(i);
  *error = "unknown parameter '" + Echo(word.text) + "'";
  const std::string nearest = Nearest(names, word.text);
  if (!nearest.empty()) *error += " (did you mean '" + Echo(nearest) + "'?)";
  return -1;
}

std::string QuoteNameHint(const ScriptLine& line, size_t first, size_t last) {
  std::string said;
  for (size_t i = 0; i < line.words.size(); ++i) {
    if (i > 0) said += ' ';
    if (i == first) said += '"';
    said += Echo(line.words[i].text);
    if (i == last) said += '"';
  }
  return "a name with blanks goes in double quotes: " + said;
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

std::string GainRangeText() {
  return "a number of dB from " + ShortestDecimal(-kMaxGainDb) + " to " +
         ShortestDecimal(kMaxGainDb);
}

std::string DelayRangeText() {
  return "a whole number of samples from 0 to " + std::to_string(kMaxDelayFrames);
}
