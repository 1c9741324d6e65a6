#pragma once
// One parameter of the kit's table: its kind, range, shape and value texts, and its value in
// plain units. Declared during construction only; nothing here allocates once declared.
//
// Threads: the Init and AddValueText declarations [main], during the plug-in's construction.
// Afterwards the value operations are [any] with the instance mutex held by whoever sets the
// value (the wrapper, the editor's edit, a restore); the reads are [any] without it, since the
// value is read and written as a whole. Range, shape and texts no longer change.
#include <string>
#include <vector>

#include "kit/igraphics_types.h"
#include "kit/wdl_string.h"

enum ParamKind { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

class IParam {
 public:
  void InitInteger(const char* name, int defaultValue, int minimum, int maximum,
                   const char* unit = "", const char* group = "");
  void InitChoice(const char* name, int defaultValue, int count, const char* unit = "",
                  const char* group = "");
  void AddValueText(int value, const char* text);
  void InitReal(const char* name, double defaultValue, double minimum, double maximum,
                double step, const char* unit = "", const char* group = "", double shape = 1.0);
  void SetCurve(double shape);

  // v clamped to the range, then ((v - min) / (max - min)) ^ (1 / shape).
  double NormalizeValue(double v) const;
  // min + (max - min) * n ^ shape, n held in 0..1.
  double DenormalizeValue(double n) const;
  double GetNormalized() const { return NormalizeValue(mPlainValue); }
  // Denormalises; integer and choice values are rounded to the step, reals are not.
  void SetFromNormalized(double n);
  // A plain value as the host or a restore sets it: clamped to the range; rounded to the
  // step unless a real, when round is set (a restore keeps fractions, the engine truncates).
  void SetPlain(double v, bool round = true);
  double Value() const { return mPlainValue; }
  int Int() const { return static_cast<int>(mPlainValue); }

  // The matching value text, else the number with the parameter's decimals.
  void FormatForHost(WDL_String& out) const;
  int ValueTextCount() const { return static_cast<int>(mValueTexts.size()); }
  // The text for a whole value, or null when the value has none.
  const char* ValueTextFor(int value) const;
  // The value whose text equals text; false when none does.
  bool FindValueText(const char* text, double* value) const;

  const char* Name() const { return mName.c_str(); }
  const char* Unit() const { return mUnit.c_str(); }
  const char* Group() const { return mGroup.c_str(); }

  ParamKind mKind = kTypeNone;
  // Read by the editor's painting without the instance mutex while the host or the engine
  // sets it under that mutex, so it is read and written as a whole.
  RelaxedAtomic<double> mPlainValue{0.0};
  double mDefault = 0.0;
  double mMinimum = 0.0;
  double mMaximum = 1.0;
  double mStep = 1.0;
  double mShape = 1.0;
  int mDecimals = 0;

 private:
  void InitCommon(ParamKind kind, const char* name, double defaultValue, double minimum,
                  double maximum, double step, const char* unit, const char* group);
  double RoundToStep(double v) const;

  std::string mName, mUnit, mGroup;
  struct ValueText {
    int value;
    std::string text;
  };
  std::vector<ValueText> mValueTexts;
};
