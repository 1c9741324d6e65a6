#pragma once
// What the wrapper declares to the host for a plug-in: one effect type per channel
// configuration of its channel string, and its codes and version as the host shows them.
//
// Threads: pure functions of their arguments, [any].
#include <cstdint>
#include <string>
#include <vector>

struct EffectType {
  int inputs = 0;
  int outputs = 0;
};

// "1-1 2-2" gives {1,1} and {2,2}: blank-separated "IN-OUT" pairs of whole numbers from 0 to
// 64. A string with any other word declares nothing.
std::vector<EffectType> EffectTypesFromChannelIO(const char* text);
// Whether the configuration is one of the declared effect types.
bool DeclaresEffectType(const std::vector<EffectType>& types, int inputs, int outputs);
// The widest inputs and outputs of any declared type.
EffectType WidestEffectType(const std::vector<EffectType>& types);

// "1.9.0" from 0x10900: major, minor and bug-fix number from the high word and the two bytes.
std::string VersionText(int versionCode);
// "HVLD" from its four-character code; a byte that is not printable shows as '?'.
std::string FourCharText(int32_t code);
