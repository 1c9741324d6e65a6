/*
 * Parses a channel string into effect types, searches and combines them, and formats version and
 * four-character codes as text. ParseCount vets each number for EffectTypesFromChannelIO, whose
 * list the other channel functions take as an argument. Nothing is kept between calls.
 */
#include "kit/plugin_group.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {
constexpr int kMaxChannels = 64;

bool ParseCount(const std::string& text, int* count) {
  // Two digits at most keep value below 100, so it cannot overflow.
  if (text.empty() || text.size() > 2) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxChannels) return false;
  *count = value;
  return true;
}
}  // namespace

std::vector<EffectType> EffectTypesFromChannelIO(const char* text) {
  std::vector<EffectType> types;
  std::istringstream words(text ? text : "");
  std::string word;
  while (words >> word) {
    const size_t dash = word.find('-');
    EffectType type;
    // In "1-2-3" the second dash stays in the output part and fails ParseCount, which also
    // discards pairs already read.
    if (dash == std::string::npos || !ParseCount(word.substr(0, dash), &type.inputs) ||
        !ParseCount(word.substr(dash + 1), &type.outputs))
      return {};
    types.push_back(type);
  }
  return types;
}

bool DeclaresEffectType(const std::vector<EffectType>& types, int inputs, int outputs) {
  return std::any_of(types.begin(), types.end(), [&](const EffectType& t) {
    return t.inputs == inputs && t.outputs == outputs;
  });
}

EffectType WidestEffectType(const std::vector<EffectType>& types) {
  // Each maximum is taken separately: {1,4} and {2,2} give {2,4}, itself perhaps undeclared; an
  // empty list gives {0,0}.
  EffectType widest;
  for (const EffectType& t : types) {
    widest.inputs = std::max(widest.inputs, t.inputs);
    widest.outputs = std::max(widest.outputs, t.outputs);
  }
  return widest;
}

std::string VersionText(int versionCode) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d", (versionCode >> 16) & 0xffff,
                (versionCode >> 8) & 0xff, versionCode & 0xff);
  return text;
}

std::string FourCharText(int32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xff);
    text += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return text;
}
