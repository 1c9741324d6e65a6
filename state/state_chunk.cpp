#include "state/state_chunk.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>

bool SerializeParamValues(IPlugBase& plug, StateBuffer& buffer) {
  std::lock_guard<std::recursive_mutex> lock(plug.mStateLock);
  for (int i = 0; i < plug.NumParams(); ++i)
    if (!buffer.AppendDouble(plug.ParamAt(i)->Value())) return false;
  return true;
}

int UnserializeParamValues(IPlugBase& plug, const StateBuffer& buffer, int pos) {
  std::lock_guard<std::recursive_mutex> lock(plug.mStateLock);
  const int n = plug.NumParams();
  if (pos >= 0) {
    for (int i = 0; i < n; ++i) {
      double v = 0.0;
      if (buffer.ReadDouble(pos, &v)) {
        pos += 8;
      } else {
        v = 0.0;
        pos = -1;
      }
      IParam* param = plug.ParamAt(i);
      // A NaN would pass the clamp below and reach the engine as a value.
      if (!std::isnan(v))
        param->mPlainValue = v < param->mMinimum ? param->mMinimum : std::fmin(param->mMaximum, v);
      if (pos == -1) break;
    }
  }
  // Each hook sees the complete new state.
  for (int i = 0; i < n; ++i) plug.OnParameterChange(i);
  return pos;
}

float ToSingle(double value) {
  // Beyond FLT_MAX by half a unit in the last place or more rounds to infinity.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value >= kOverflow) return std::numeric_limits<float>::infinity();
  if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

bool CompareParamValues(IPlugBase& plug, const double* data, int pos) {
  std::lock_guard<std::recursive_mutex> lock(plug.mStateLock);
  for (int i = 0; i < plug.NumParams(); ++i) {
    const float difference = std::fabs(ToSingle(plug.ParamAt(i)->Value()) - ToSingle(data[pos + i]));
    // Written so that a NaN difference fails.
    if (!(static_cast<double>(difference) < 0.00001)) return false;
  }
  return true;
}
