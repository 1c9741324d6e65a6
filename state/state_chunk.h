#pragma once
// The plug-in's saved state: the plain value of every parameter as one little-endian double,
// in index order, with no count, version or names, so the parameter list is the format. The
// plug-in's overrides of IPlugBase::SerializeParams, UnserializeParams and
// CompareStateWithChunk call these. [main]; each takes the instance mutex itself.
#include "kit/iplug_base.h"
#include "kit/plugin_chunk.h"

// Appends every value unchanged; false when the buffer could not take them all.
bool SerializeParamValues(IPlugBase& plug, StateBuffer& buffer);

// Reads values from pos into parameters 0, 1, ... clamped to each range (not rounded to a
// step), until the data run out: that parameter takes 0 clamped and the rest keep theirs. A
// value that is not a number keeps the parameter's current value. Then, with every value
// stored, the parameter hook runs for every index in order. Returns the position after the
// last value read, -1 once the data ran out; a negative pos reads nothing.
int UnserializeParamValues(IPlugBase& plug, const StateBuffer& buffer, int pos);

// Whether every value matches data[pos + i] to within 1e-05 in single precision; a NaN never
// matches.
bool CompareParamValues(IPlugBase& plug, const double* data, int pos);

// The value rounded to single precision as IEEE round-to-nearest does, without the undefined
// conversion of a double beyond the float range.
float ToSingle(double value);
