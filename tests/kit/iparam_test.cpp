// IParam: normalising with the range and the curve, setting from a normalised value with the
// step, and the texts the host and the editor show.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/iparam.h"

namespace {

TEST(IParamTest, NormalizeClampsThenAppliesTheCurve) {
  IParam latency;
  latency.InitInteger("Latency", 0, 0, 10000);
  // The curve is an exponent: plain = 10000 * normalized ^ 2.5, and normalising takes the inverse
  // power. 2500 is a quarter of the range, so it becomes 0.25 ^ (1 / 2.5), about 0.574.
  latency.SetCurve(2.5);
  IParam level;
  level.InitReal("Level", -18.0, -60.0, 0.0, 0.1);
  struct Case {
    const IParam* param;
    double plain, normalized;
  } cases[] = {
      {&latency, -5.0, 0.0},     {&latency, 0.0, 0.0},  {&latency, 10000.0, 1.0},
      {&latency, 20000.0, 1.0},  {&latency, 2500.0, std::pow(0.25, 1.0 / 2.5)},
      {&level, -30.0, 0.5},      {&level, 3.0, 1.0},    {&level, std::nan(""), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.param->NormalizeValue(c.plain), c.normalized) << c.plain;
    // Only plain values within the range survive the way there and back: 20000 is clamped to 1.0
    // and would return as 10000. NaN normalises to 0.0 and is left out too.
    if (!std::isnan(c.plain) && c.plain >= c.param->mMinimum && c.plain <= c.param->mMaximum) {
      EXPECT_NEAR(c.param->DenormalizeValue(c.normalized), c.plain, 1e-9) << c.plain;
    }
  }
  EXPECT_DOUBLE_EQ(latency.DenormalizeValue(0.5), 10000.0 * std::pow(0.5, 2.5));
}

TEST(IParamTest, SetFromNormalizedRoundsToTheStepExceptReals) {
  IParam link;
  link.InitInteger("Link", 0, 0, 256);
  IParam mode;
  // Six choices are the values 0 to 5, so 0.5 stands for 2.5 and 0.55 for 2.75; both round to 3.
  mode.InitChoice("Mode", 0, 6);
  IParam drive;
  // The step of 0.1 does not round the stored value: -24 + 0.501 * 48 = 0.048 is kept as it is.
  drive.InitReal("Drive", 0.0, -24.0, 24.0, 0.1);
  struct Case {
    IParam* param;
    double normalized, plain;
  } cases[] = {
      {&link, 0.04, 10.0},   // 10.24
      {&link, 0.05, 13.0},   // 12.8
      {&link, 0.001, 0.0},   // 0.256
      {&link, 1.0 / 512, 1.0},  // 0.5 rounds up
      {&link, 1.5, 256.0},
      {&mode, 0.5, 3.0},     // 2.5 rounds up
      {&mode, 0.55, 3.0},
      {&drive, 0.501, 0.048},  // reals keep their value
  };
  for (const Case& c : cases) {
    c.param->SetFromNormalized(c.normalized);
    EXPECT_NEAR(c.param->Value(), c.plain, 1e-12) << c.param->Name() << " " << c.normalized;
  }
}

TEST(IParamTest, FormatForHostPrefersTheValueText) {
  IParam mode;
  // Three choices, starting at 1, but texts are added for 0 and 1 only, so that 2 can show the
  // fallback.
  mode.InitChoice("Mode", 1, 3);
  mode.AddValueText(0, "Sender");
  mode.AddValueText(1, "Receiver");
  IParam link;
  link.InitInteger("Link", 0, 0, 256);
  IParam level;
  // The step decides the decimals shown, not the value held: -18.04 stays stored and is only
  // printed as "-18.0".
  level.InitReal("Level", -18.04, -60.0, 0.0, 0.1);
  WDL_String text;
  mode.FormatForHost(text);
  EXPECT_STREQ(text.Get(), "Receiver");
  mode.SetPlain(2.0);  // no text for 2: the number
  mode.FormatForHost(text);
  EXPECT_STREQ(text.Get(), "2");
  EXPECT_EQ(mode.ValueTextFor(2), nullptr);
  double found = -1.0;
  EXPECT_TRUE(mode.FindValueText("Sender", &found));
  EXPECT_EQ(found, 0.0);
  EXPECT_FALSE(mode.FindValueText("Nobody", &found));

  link.SetPlain(42.0);
  link.FormatForHost(text);
  EXPECT_STREQ(text.Get(), "42");
  level.FormatForHost(text);
  EXPECT_STREQ(text.Get(), "-18.0");  // one decimal from the step
  level.SetPlain(-0.04);
  level.FormatForHost(text);
  EXPECT_STREQ(text.Get(), "0.0");  // never "-0.0"
}

}  // namespace
