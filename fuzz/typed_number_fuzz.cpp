// Typed value entry with arbitrary text: ParseTypedNumber never gives NaN, and the text handed
// to SetValueFromTypedText for any parameter's control leaves every parameter a number within
// its range. The first byte picks the control.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/typed_value_entry.h"
#include "fuzz/fuzz_support.h"
#include "kit/icontrol.h"
#include "kit/igraphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mevox& plug = FuzzInstance();
  if (size == 0 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const double value = ParseTypedNumber(text.c_str());
  if (std::isnan(value)) std::abort();

  IGraphics* g = plug.GetGUI();
  if (!g || g->NumControls() == 0) std::abort();
  IControl* control = g->GetControl(data[0] % g->NumControls());
  if (control->mBoundParam >= 0)
    SetValueFromTypedText(g, control, plug.ParamAt(control->mBoundParam), text.c_str());
  CheckParameters(plug);
  CheckBlock(plug);
  return 0;
}
