#pragma once
// The host's limits: the ranges a script's numbers are checked against and the host's fixed
// rates. Usage lines and refusals are built from these, so a number is written here only.
// (Words and counts in general: script.h; saved session files: session_file.cpp.)

constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;
constexpr long long kMaxBlock = 65536;

// A gain insert's range either side of 0 dB; at -kMaxGainDb it mutes.
constexpr double kMaxGainDb = 144.0;
constexpr long long kMaxDelayFrames = 10000000;
// A sine's peak or a noise's RMS level.
constexpr double kMaxSignalDbfs = 24.0;

// One render line's frames: over 80 years at the highest rate, and exact in a double.
constexpr double kMaxRenderFrames = 1e15;
// kMaxRenderFrames as the refusal writes it.
constexpr const char* kMaxRenderFramesText = "1e15";

// Pointer positions and distances, held well inside int.
constexpr long long kMaxCoordinate = 1000000;
constexpr long long kMaxDragPixels = 100000;
constexpr long long kMaxWheelSteps = 10000;

// The host application's redraw timer, in host time.
constexpr double kEditorTicksPerSecond = 25.0;

// A render line that takes longer than this in wall time reports its progress on a terminal.
constexpr double kProgressAfterSeconds = 3.0;
