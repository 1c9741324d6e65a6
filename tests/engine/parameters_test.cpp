/*
 * Checks the plug-in's parameter set as a freshly made instance declares it. A table of expected
 * rows is compared field by field with the live parameters, and further tests exercise value
 * texts, host formatting and the mapping between normalised and plain values. Each test builds its
 * own instances, since role and channel defaults depend on which instances are alive at the time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_host.h"

namespace {

// Rows are filled by position, so the field order here must match the initialisers in the table
// below.
struct ParamRow {
  int id;
  const char* name;
  ParamKind kind;
  double min, max, def;
  const char* unit;
  // Exponent of the curve from normalised to plain value; 1 is a straight line, and 2.5 gives the
  // low end of the range more of the travel.
  double shape;
};

// kMode and kLinkChannel have no row because their defaults vary with the instances alive; a
// separate test covers them. The snapshot parameters are sampled, one flag, one gain and one
// drive.
const ParamRow kRows[] = {
    {kLatency, "Latency", kTypeInt, 0, 176400, 0, "ms", 2.5},
    {kRMS_Mode, "Measure Mode", kTypeEnum, 0, 5, 3, "", 1},
    {kRMS_Window, "RMS Window", kTypeInt, 10, 10000, 3000, "ms", 2.5},
    {kActive, "Active", kTypeInt, 0, 1, 1, "", 1},
    {kRefLevel, "RefLevel", kTypeDouble, -48, 0, -18, "dB", 1},
    {kDriveFX, "DriveFX", kTypeDouble, -24, 24, 0, "dB", 1},
    {kABFX, "ABFX", kTypeInt, 0, 1, 1, "", 1},
    {kLevelMatch, "Match Mode", kTypeInt, 0, 2, 1, "", 1},
    {kInverseMatch, "InverseMatch", kTypeInt, 0, 1, 0, "", 1},
    {kGainDiffStore, "GainDiff_store", kTypeDouble, -144, 144, 0, "dB", 1},
    {kPreGainDiffStore, "PreGainDiff_store", kTypeDouble, -144, 144, 0, "dB", 1},
    {kStoreSetFlag0, "StoreSetFlag0", kTypeInt, 0, 1, 0, "", 1},
    {kStorePostGain1, "StorePostGain1", kTypeDouble, -144, 144, 0, "dB", 1},
    {kStoreDrive3, "StoreDrive3", kTypeDouble, -24, 24, 0, "dB", 1},
    {kDeltaMonitor, "Delta Monitor", kTypeInt, 0, 1, 0, "", 1},
    {kToggleTooltips, "Toggle Tooltips", kTypeInt, 0, 1, 1, "", 1},
    {kSnapShot, "SnapShot", kTypeInt, 0, 3, 0, "", 1},
    {kDisableStoreGainDiff, "Disable Storage GainDiff", kTypeInt, 0, 1, 0, "", 1},
    {kLinkChannelSet, "LinkChannel_Set", kTypeEnum, 0, 1, 0, "", 1},
    {kResetPreGainDiff, "ResetPreGainDiff", kTypeEnum, 0, 1, 0, "", 1},
    {kBalancePreGainDiff, "BalancePreGainDiff", kTypeEnum, 0, 1, 0, "", 1},
    {kResetSenderRMSDB, "ResetSenderRMSDB", kTypeEnum, 0, 1, 0, "", 1},
    {kResetGainDiff, "ResetGainDiff", kTypeEnum, 0, 1, 0, "", 1},
    {kBalanceGainDiff, "BalanceGainDiff", kTypeEnum, 0, 1, 0, "", 1},
};

TEST(Parameters, TableMatchesTheDeclaredSet) {
  MevoxPtr plug = MakeInstance(0);
  ASSERT_EQ(plug->NumParams(), 35);
  for (const ParamRow& row : kRows) {
    SCOPED_TRACE(row.name);
    const IParam* p = plug->ParamAt(row.id);
    EXPECT_STREQ(p->Name(), row.name);
    EXPECT_EQ(p->mKind, row.kind);
    EXPECT_EQ(p->mMinimum, row.min);
    EXPECT_EQ(p->mMaximum, row.max);
    EXPECT_EQ(p->mDefault, row.def);
    EXPECT_EQ(p->Value(), row.def);
    EXPECT_STREQ(p->Unit(), row.unit);
    EXPECT_EQ(p->mShape, row.shape);
    // The step follows from the kind alone, so the rows carry no column for it.
    EXPECT_EQ(p->mStep, row.kind == kTypeDouble ? 0.1 : 1.0);
    EXPECT_STREQ(p->Group(), "");
  }
  // Every id is declared once: no record is left without a name.
  for (int i = 0; i < 35; ++i) EXPECT_STRNE(plug->ParamAt(i)->Name(), "") << i;
}

TEST(Parameters, ValueTextsAndHostText) {
  MevoxPtr plug = MakeInstance(0);
  const IParam* mode = plug->ParamAt(kRMS_Mode);
  ASSERT_EQ(mode->ValueTextCount(), 6);
  const char* texts[] = {"RMS Summed", "RMS Averaged", "EBU R128 ML",
                         "EBU R128 SL", "VU", "Max Peak"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(mode->ValueTextFor(i), texts[i]);
  // Starts at a value no text maps to, so the check for 4 passes only if the lookup wrote its
  // result.
  double value = -1;
  EXPECT_TRUE(mode->FindValueText("VU", &value));
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(mode->FindValueText("Loud", &value));
  EXPECT_STREQ(plug->ParamAt(kMode)->ValueTextFor(1), "Receiver");
  EXPECT_STREQ(plug->ParamAt(kResetGainDiff)->ValueTextFor(1), "on");
  EXPECT_EQ(plug->ParamAt(kLatency)->ValueTextCount(), 0);

  WDL_String text;
  // Reals come out with one decimal and no unit, enums as the text of their current value (default
  // 3 here), and integers as plain digits.
  plug->ParamAt(kRefLevel)->FormatForHost(text);
  EXPECT_STREQ(text.Get(), "-18.0");
  plug->ParamAt(kRMS_Mode)->FormatForHost(text);
  EXPECT_STREQ(text.Get(), "EBU R128 SL");
  plug->ParamAt(kRMS_Window)->FormatForHost(text);
  EXPECT_STREQ(text.Get(), "3000");
}

TEST(Parameters, RoleAndChannelDefaultToTheAssignment) {
  // Creation order matters, and all three must stay alive together: the first takes channel 1 as
  // sender, the second joins it as receiver, and the third opens channel 2.
  MevoxPtr sender = MakeInstance(0);
  MevoxPtr receiver = MakeInstance(0);
  MevoxPtr second = MakeInstance(0);
  EXPECT_EQ(receiver->ParamAt(kMode)->mDefault, kReceiver);
  EXPECT_EQ(receiver->ParamAt(kMode)->Value(), kReceiver);
  EXPECT_EQ(receiver->ParamAt(kLinkChannel)->Value(), 1);
  EXPECT_EQ(second->ParamAt(kMode)->Value(), kSender);
  EXPECT_EQ(second->ParamAt(kLinkChannel)->Value(), 2);
}

TEST(Parameters, CurvedRangesAtHalfwayRoundToTheStep) {
  MevoxPtr plug = MakeInstance(0);
  IParam* latency = plug->ParamAt(kLatency);
  // 0.5 to the power 2.5 is about 0.17678; times 176400 that is 31183.4, rounded to 31183. The
  // window adds its minimum: 10 + 9990 * 0.17678 gives 1776.
  latency->SetFromNormalized(0.5);
  EXPECT_EQ(latency->Value(), 31183);
  IParam* window = plug->ParamAt(kRMS_Window);
  window->SetFromNormalized(0.5);
  EXPECT_EQ(window->Value(), 1776);
  // Reals are not rounded to their step.
  IParam* drive = plug->ParamAt(kDriveFX);
  // -24 + 48 * 0.501 = 0.048, which rounding to the 0.1 step would have turned into 0.
  drive->SetFromNormalized(0.501);
  EXPECT_NEAR(drive->Value(), 0.048, 1e-12);
  // The inverse needs a tolerance because rounding to a whole number dropped the fraction; plain
  // values outside the range clamp to 0 or 1.
  EXPECT_NEAR(latency->NormalizeValue(31183), 0.5, 1e-5);
  EXPECT_EQ(latency->NormalizeValue(1e9), 1.0);
  EXPECT_EQ(latency->NormalizeValue(-5), 0.0);
}

}  // namespace
