#pragma once
// Who the plug-in is to its host: the constructor hands these to the kit, and the bundle's
// entry lets the host read them before any instance exists.
#include <cstdint>

#include "kit/plugin_chunk.h"

constexpr const char* kPlugName = "Mevox";
// What a host shows where the full name does not fit.
constexpr const char* kPlugShortName = "Mevx";
constexpr const char* kPlugMaker = "Harvenlode";
constexpr int32_t kPlugUniqueId = FourCharCode('H', 'V', 'L', '7');
constexpr int32_t kPlugMakerId = FourCharCode('H', 'V', 'L', 'D');
constexpr int kPlugVersionCode = 0x10900;  // 1.9.0
// One in and one out; two in and two out.
constexpr const char* kPlugChannelIO = "1-1 2-2";
constexpr const char* kPlugCategory = "SoundField";
// The editor's size in pixels.
constexpr int kEditorWidth = 424;
constexpr int kEditorHeight = 610;
