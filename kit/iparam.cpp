/*
 * Keeps one parameter's value in plain units and converts it to and from the 0..1 scale. An Init
 * call comes first: it sets range, step and decimals and clears the value texts, so texts are
 * added after it. Values then enter through SetFromNormalized or SetPlain, which bring them into
 * range before storing, and leave through GetNormalized or FormatForHost.
 */
#include "kit/iparam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

void IParam::InitCommon(ParamKind kind, const char* name, double defaultValue, double minimum,
                        double maximum, double step, const char* unit, const char* group) {
  mKind = kind;
  mName = name ? name : "";
  mUnit = unit ? unit : "";
  mGroup = group ? group : "";
  mMinimum = minimum;
  mMaximum = maximum;
  mStep = step;
  mShape = 1.0;
  mDefault = defaultValue;
  mPlainValue = defaultValue;
  mValueTexts.clear();
  // Decimals follow the step: 1 -> 0, 0.1 -> 1, 0.01 -> 2.
  mDecimals = 0;
  // Counts the multiplications by ten that make the step whole, at most six: 0.25 goes to 2.5,
  // then 25, giving 2 decimals. The tolerance absorbs binary rounding error.
  for (double s = step; mDecimals < 6 && s > 0.0 && std::fabs(s - std::round(s)) > 1e-9; s *= 10.0)
    ++mDecimals;
}

void IParam::InitInteger(const char* name, int defaultValue, int minimum, int maximum,
                         const char* unit, const char* group) {
  InitCommon(kTypeInt, name, defaultValue, minimum, maximum, 1.0, unit, group);
}

void IParam::InitChoice(const char* name, int defaultValue, int count, const char* unit,
                        const char* group) {
  InitCommon(kTypeEnum, name, defaultValue, 0, std::max(0, count - 1), 1.0, unit, group);
}

void IParam::AddValueText(int value, const char* text) {
  mValueTexts.push_back({value, text ? text : ""});
}

void IParam::InitReal(const char* name, double defaultValue, double minimum, double maximum,
                      double step, const char* unit, const char* group, double shape) {
  InitCommon(kTypeDouble, name, defaultValue, minimum, maximum, step, unit, group);
  // Must follow InitCommon, which resets the shape to 1.
  SetCurve(shape);
}

void IParam::SetCurve(double shape) { mShape = shape > 0.0 ? shape : 1.0; }

double IParam::NormalizeValue(double v) const {
  // An empty range answers 0, which avoids a division by zero.
  if (!(mMaximum > mMinimum)) return 0.0;
  // std::clamp would let a NaN through, since its comparisons with one are false.
  if (std::isnan(v)) v = mMinimum;
  v = std::clamp(v, mMinimum, mMaximum);
  return std::pow((v - mMinimum) / (mMaximum - mMinimum), 1.0 / mShape);
}

double IParam::DenormalizeValue(double n) const {
  if (std::isnan(n)) n = 0.0;
  n = std::clamp(n, 0.0, 1.0);
  // With range 0..100 and shape 2, 0.5 gives 25, and NormalizeValue takes 25 back to 0.5.
  return mMinimum + (mMaximum - mMinimum) * std::pow(n, mShape);
}

double IParam::RoundToStep(double v) const {
  if (mKind == kTypeDouble || mStep <= 0.0) return v;
  // Steps count from the minimum. A choice of four spans 0..3, so a normalised 0.5 arrives as 1.5
  // and becomes 2.
  return std::clamp(mMinimum + std::round((v - mMinimum) / mStep) * mStep, mMinimum, mMaximum);
}

void IParam::SetFromNormalized(double n) { mPlainValue = RoundToStep(DenormalizeValue(n)); }

void IParam::SetPlain(double v, bool round) {
  if (std::isnan(v)) v = mDefault;
  v = std::clamp(v, mMinimum, mMaximum);
  mPlainValue = round ? RoundToStep(v) : v;
}

const char* IParam::ValueTextFor(int value) const {
  for (const ValueText& vt : mValueTexts)
    if (vt.value == value) return vt.text.c_str();
  return nullptr;
}

bool IParam::FindValueText(const char* text, double* value) const {
  if (!text) return false;
  for (const ValueText& vt : mValueTexts) {
    if (vt.text == text) {
      if (value) *value = vt.value;
      return true;
    }
  }
  return false;
}

void IParam::FormatForHost(WDL_String& out) const {
  // The lookup drops the fraction, so a 2.7 stored unrounded shows the text for 2.
  if (!mValueTexts.empty()) {
    if (const char* text = ValueTextFor(static_cast<int>(mPlainValue))) {
      out.Set(text);
      return;
    }
  }
  if (mKind == kTypeDouble) {
    double v = mPlainValue;
    // Keep "-0.0" from showing for values that round to zero.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -mDecimals)) v = 0.0;
    out.SetFormatted("%.*f", mDecimals, v);
  } else {
    out.SetFormatted("%d", static_cast<int>(mPlainValue));
  }
}
