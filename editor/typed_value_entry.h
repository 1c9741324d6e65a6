#pragma once
// Typed value entry: turns the confirmed text of the kit's value prompt into a value of the
// prompt's parameter. Keeps no state; [main], inside the kit's handling of the text field.
class IGraphics;
class IControl;
class IParam;

// With a parameter: ParseTypedNumber(text), normalised by the parameter (which clamps it to the
// range), handed to the control as user input (IControl::TakeValueFromUser: pushed only when it
// differs from the control's value). Without a parameter (or control) nothing happens.
void SetValueFromTypedText(IGraphics* graphics, IControl* control, IParam* param, const char* text);

// The number in text, where the first 'k' (or, when there is none, the first 'K') is the decimal
// point and multiplies by 1000: "2k5" is 2500, "k5" 500, "-3K" -3000. The reading takes an
// optional sign, then digits with at most one '.', and stops at the first character that does
// not fit; a text without any digit (or a null text) reads as 0.
double ParseTypedNumber(const char* text);
