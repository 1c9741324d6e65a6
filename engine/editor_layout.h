#pragma once
// The editor's text styles, [any]. Every style uses "Verdana" in light grey with a white entry
// field and black entry text.
#include "kit/igraphics_types.h"

// Link-channel menu and the Latency, RMS Window and RefLevel fields.
IText ValueFieldStyle();
// The DriveFX knob's value text; the knob lowers its copy by one point.
IText KnobTextStyle();
// The hidden fields of the stored gains and snapshots.
IText HiddenFieldStyle();
// The six level displays, in grey; each display lowers its copy by one point.
IText DisplayTextStyle();

// The display colours: the normal grey and the red of a large post-FX difference.
inline IColor DisplayGrey() { return IColor(255, 212, 212, 212); }
inline IColor DisplayRed() { return IColor(255, 212, 64, 64); }
