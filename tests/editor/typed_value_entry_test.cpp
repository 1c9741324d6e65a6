// Typed value entry: the "k" decimal point, and how a typed value reaches its control.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "editor/typed_value_entry.h"
#include "support/controls_fixture.h"

namespace {

// Follows typed text in two stages, first as a number and then as a control's new value.
// ParseTypedNumber puts the decimal point where the first 'k' stands, or the first 'K' if there is
// no 'k', and multiplies by 1000: "2k5" reads 2.5 and gives 2500. SetValueFromTypedText then holds
// the number to the parameter's range and pushes it only if the control's value changes, which the
// recorded changes and host events show.
TEST(ParseTypedNumberTest, EdgeCaseTable) {
  EXPECT_DOUBLE_EQ(ParseTypedNumber("2k5"), 2500.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("1.5k"), 1500.0);  // becomes "1.5." and reads 1.5
  EXPECT_DOUBLE_EQ(ParseTypedNumber("k5"), 500.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("-3K"), -3000.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("1k2K"), 1200.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("12"), 12.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber(""), 0.0);
}

// Reading stops at the first character that cannot continue the number, so "1.2.3" gives 1.2, and
// text with no digit before that point gives 0.
TEST(ParseTypedNumberTest, DecimalReading) {
  EXPECT_DOUBLE_EQ(ParseTypedNumber("+7"), 7.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("-.5"), -0.5);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("3."), 3.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("1.2.3"), 1.2);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("12-3"), 12.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("+-3"), 0.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("-"), 0.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("."), 0.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("k"), 0.0);
  // The first 'k' is taken even after a 'K', which then ends the number before any digit.
  EXPECT_DOUBLE_EQ(ParseTypedNumber("K2k"), 0.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("2K5k"), 2000.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber(nullptr), 0.0);
  EXPECT_DOUBLE_EQ(ParseTypedNumber("-18.04"), -18.04);
  // More digits than a double holds: an overflow is infinite, an underflow 0.
  const std::string huge(400, '9');
  // EXPECT_EQ, because EXPECT_DOUBLE_EQ allows 4 units in the last place and would take the
  // largest finite double for infinity.
  EXPECT_EQ(ParseTypedNumber(huge.c_str()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseTypedNumber(("-" + huge).c_str()), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseTypedNumber(("0." + std::string(400, '0') + "1").c_str()), 0.0);
}

using TypedValueEntryTest = ProgramEditorTest;

TEST_F(TypedValueEntryTest, TypingAboveTheMaximumSetsTheMaximum) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  SetValueFromTypedText(g, c, plug->ParamAt(kTestDrive), "30");
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestDrive)->Value(), 24.0);
  EXPECT_EQ(c->mNormValue, 1.0);
  ASSERT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestDrive), 1);
}

// The control already stands at 0.5, which is where 0 dB falls in the range, so neither the
// plug-in nor the host hears of the entry.
TEST_F(TypedValueEntryTest, TypingTheCurrentValuePushesNothing) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  c->TakeValueFromPlug(0.5);  // 0 dB
  SetValueFromTypedText(g, c, plug->ParamAt(kTestDrive), "0");
  EXPECT_TRUE(plug->mChanges.empty());
  EXPECT_TRUE(plug->mHostEvents.empty());
}

TEST_F(TypedValueEntryTest, IntegerParameterRoundsToItsStep) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestLink);
  SetValueFromTypedText(g, c, plug->ParamAt(kTestLink), "300");
  EXPECT_EQ(plug->ParamAt(kTestLink)->Value(), 256.0);
  // Read as 0.0125 x 1000 = 12.5, which the whole-number parameter rounds up to 13.
  SetValueFromTypedText(g, c, plug->ParamAt(kTestLink), "0k0125");  // 12.5
  EXPECT_EQ(plug->ParamAt(kTestLink)->Value(), 13.0);
}

TEST_F(TypedValueEntryTest, TextWithoutANumberReadsAsZeroClampedToTheRange) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestLevel);
  // Moves the control off 0 first, so that the empty text is a change; the single change counted
  // at the end is that one.
  c->TakeValueFromPlug(0.5);
  SetValueFromTypedText(g, c, plug->ParamAt(kTestLevel), "");
  EXPECT_EQ(plug->ParamAt(kTestLevel)->Value(), 0.0);
  SetValueFromTypedText(g, c, plug->ParamAt(kTestLevel), "-5");  // clamped to 0: unchanged
  EXPECT_EQ(plug->mChanges.size(), 1u);
}

TEST_F(TypedValueEntryTest, WithoutAParameterNothingHappens) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  SetValueFromTypedText(g, c, nullptr, "12");
  EXPECT_EQ(c->mNormValue, 0.0);
  EXPECT_TRUE(plug->mChanges.empty());
}

}  // namespace
