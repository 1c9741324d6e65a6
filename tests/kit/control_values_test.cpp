// Control values: MarkChanged, values from the plug-in and from the user, the operations by
// parameter and by index, hiding and greying.
#include <gtest/gtest.h>

#include <memory>

#include "support/test_plug.h"

namespace {

using ControlValuesTest = EditorTest;

// A parameter index of -1 means the control is bound to no parameter. Its negative reset value
// stands for "none yet", which lies outside the normalized range 0 to 1 and so cannot be mistaken
// for a real one.
TEST_F(ControlValuesTest, KitDefaults) {
  RecordingControl* unbound = Add(IRECT(0, 0, 10, 10), -1);
  EXPECT_EQ(unbound->mNormValue, 0.0);
  EXPECT_LT(unbound->mResetValue, 0.0);
  EXPECT_TRUE(unbound->mPromptOff);
  EXPECT_FALSE(unbound->mDoubleAsPress);
  EXPECT_FALSE(unbound->IsDimmed());
  EXPECT_FALSE(unbound->IsHidden());
  EXPECT_EQ(unbound->mEntryMaxChars, 7);
  EXPECT_EQ(unbound->mBlendSpec.mMode, 0);
  EXPECT_EQ(unbound->mBlendSpec.mOpacity, 1.0);
  EXPECT_EQ(unbound->mDrawRect, unbound->mHitRect);
  EXPECT_STREQ(unbound->Tooltip(), "");
}

TEST_F(ControlValuesTest, BoundControlTakesTheParameterDefaultAsResetValue) {
  EXPECT_DOUBLE_EQ(Add(IRECT(0, 0, 10, 10), kTestDrive)->mResetValue, 0.5);  // 0 dB of -24..24
  EXPECT_DOUBLE_EQ(Add(IRECT(0, 0, 10, 10), kTestLevel)->mResetValue, 0.5);  // 5 of 0..10
  EXPECT_DOUBLE_EQ(Add(IRECT(0, 0, 10, 10), kTestMode)->mResetValue, 0.0);
}

TEST_F(ControlValuesTest, MarkChangedHoldsTheValueAndPushesABoundOne) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  // Clears the mark left from setting up, so that the dirty state checked below can only come from
  // MarkChanged.
  c->TakeDirty();
  c->mNormValue = 1.7;
  // With false the value is still clamped, 1.7 to 1.0, and the control marked for repaint, but the
  // parameter is left alone.
  c->MarkChanged(false);
  EXPECT_EQ(c->mNormValue, 1.0);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(plug->mChanges.empty());

  c->mNormValue = 0.75;
  c->MarkChanged(true);
  // 0.75 of the range -24 to 24 is -24 + 0.75 * 48 = 12.
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestDrive)->Value(), 12.0);
  ASSERT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->mChanges[0].id, kTestDrive);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestDrive), 1);

  // Without a parameter the value is clamped all the same, but there is nothing to push to, so the
  // change count stays at 1 even with true.
  RecordingControl* unbound = Add(IRECT(0, 0, 10, 10), -1);
  unbound->mNormValue = -3.0;
  unbound->MarkChanged(true);
  EXPECT_EQ(unbound->mNormValue, 0.0);
  EXPECT_EQ(plug->mChanges.size(), 1u);
}

TEST_F(ControlValuesTest, PushedIntegerParameterRoundsWhileTheControlKeepsItsValue) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestLink);
  c->mNormValue = 0.04;  // 10.24 channels
  c->MarkChanged(true);
  EXPECT_EQ(plug->ParamAt(kTestLink)->Value(), 10.0);
  // The rounded parameter is not written back to the control that pushed it. Otherwise a slow drag
  // could stick, since each small step would snap back to the nearest whole number.
  EXPECT_DOUBLE_EQ(c->mNormValue, 0.04);
}

TEST_F(ControlValuesTest, PushUpdatesTheOtherControlsOfTheParameter) {
  RecordingControl* a = Add(IRECT(0, 0, 10, 10), kTestDrive);
  RecordingControl* b = Add(IRECT(0, 0, 10, 10), kTestDrive);
  a->mNormValue = 0.25;
  a->MarkChanged(true);
  // The second control follows through the parameter without pushing in its turn, so one edit is
  // reported as one change.
  EXPECT_DOUBLE_EQ(b->mNormValue, 0.25);
  EXPECT_EQ(plug->mChanges.size(), 1u);
}

TEST_F(ControlValuesTest, TakeValueFromPlugSetsWithoutPushAndFirstCallSetsMissingReset) {
  RecordingControl* unbound = Add(IRECT(0, 0, 10, 10), -1);
  unbound->TakeDirty();
  unbound->TakeValueFromPlug(1.0);
  EXPECT_EQ(unbound->mNormValue, 1.0);
  // The first value from the plug-in fills a reset value that is still negative; the later 0.0
  // moves the control but leaves the reset value at 1.0.
  EXPECT_EQ(unbound->mResetValue, 1.0);
  EXPECT_TRUE(unbound->TakeDirty());
  unbound->TakeValueFromPlug(0.0);
  EXPECT_EQ(unbound->mResetValue, 1.0);
  EXPECT_TRUE(unbound->TakeDirty());
  unbound->TakeValueFromPlug(0.0);
  EXPECT_FALSE(unbound->TakeDirty());  // unchanged: no repaint

  RecordingControl* bound = Add(IRECT(0, 0, 10, 10), kTestDrive);
  bound->TakeValueFromPlug(0.9);
  // A bound control already has its parameter's default, so the first value does not replace it.
  EXPECT_DOUBLE_EQ(bound->mResetValue, 0.5);
  EXPECT_TRUE(plug->mChanges.empty());
  // Values coming from the plug-in are not echoed back to it or to the host.
  EXPECT_TRUE(plug->mHostEvents.empty());
}

TEST_F(ControlValuesTest, TakeValueFromUserPushesOnlyADifferentValue) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  // The comparison is with the control's own value, which starts at 0, and not with the parameter,
  // whose default is 0.5 normalized.
  c->TakeValueFromUser(0.0);  // already 0
  EXPECT_TRUE(plug->mChanges.empty());
  c->TakeValueFromUser(1.0);
  EXPECT_EQ(plug->mChanges.size(), 1u);
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestDrive)->Value(), 24.0);
}

TEST_F(ControlValuesTest, DefaultDoubleClickRestoresTheResetValue) {
  RecordingControl* c = Add(IRECT(0, 0, 10, 10), kTestDrive);
  IControl& base = *c;
  c->mNormValue = 0.9;
  // The qualified call runs the base class handler itself, whatever RecordingControl does with a
  // double click.
  base.IControl::HandleDoubleClick(0, 0, nullptr);
  EXPECT_DOUBLE_EQ(c->mNormValue, 0.5);
  EXPECT_EQ(plug->mChanges.size(), 1u);
  RecordingControl* unbound = Add(IRECT(0, 0, 10, 10), -1);
  unbound->mNormValue = 0.3;
  unbound->IControl::HandleDoubleClick(0, 0, nullptr);
  // With no parameter and a reset value still negative, a double click has nothing to restore and
  // leaves the value as it is.
  EXPECT_DOUBLE_EQ(unbound->mNormValue, 0.3);
}

TEST_F(ControlValuesTest, ParameterOperationsReachEveryBoundControl) {
  RecordingControl* a = Add(IRECT(0, 0, 10, 10), kTestDrive);
  RecordingControl* b = Add(IRECT(0, 0, 10, 10), kTestDrive);
  RecordingControl* other = Add(IRECT(0, 0, 10, 10), kTestLevel);
  // The last argument tells whether the value is already normalized. Here it is in parameter
  // units, so 12 becomes (12 + 24) / 48 = 0.75; the later call passes 0.25 with true and it is
  // used as it is.
  g->PushParameterToControls(kTestDrive, 12.0, false);
  EXPECT_DOUBLE_EQ(a->mNormValue, 0.75);
  EXPECT_DOUBLE_EQ(b->mNormValue, 0.75);
  EXPECT_EQ(other->mNormValue, 0.0);
  g->PushParameterToControls(kTestDrive, 0.25, true);
  EXPECT_DOUBLE_EQ(a->mNormValue, 0.25);
  EXPECT_TRUE(plug->mChanges.empty());

  g->HideControlsOfParameter(kTestDrive, true);
  EXPECT_TRUE(a->IsHidden() && b->IsHidden());
  EXPECT_FALSE(other->IsHidden());
  g->HideControlsOfParameter(kTestDrive, false);
  g->GreyControlsOfParameter(kTestDrive, true);
  EXPECT_TRUE(a->IsDimmed() && b->IsDimmed());
  EXPECT_FALSE(other->IsDimmed());

  // Unlike the pushes above, this takes the route of a user edit: 10 of 0 to 10 sets the control
  // to 1.0, and the parameter, the plug-in and the host each learn of it once.
  g->SetParameterControlsAsUser(kTestLevel, 10.0, false);
  EXPECT_EQ(other->mNormValue, 1.0);
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestLevel)->Value(), 10.0);
  ASSERT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(plug->CountHost(kHostValueChanged, kTestLevel), 1);
}

TEST_F(ControlValuesTest, IndexOperations) {
  RecordingControl* a = Add(IRECT(0, 0, 10, 10), -1);
  // A control just added is the last one, so its index is the count less one.
  const int index = g->NumControls() - 1;
  g->PushValueToControl(index, 0.6);
  EXPECT_DOUBLE_EQ(a->mNormValue, 0.6);
  g->HideControl(index, true);
  EXPECT_TRUE(a->IsHidden());
  g->GreyControl(index, true);
  EXPECT_TRUE(a->IsDimmed());
  g->HideControl(99, true);  // out of range: nothing
  g->GreyControl(-1, true);
  g->PushValueToControl(99, 1.0);
}

TEST_F(ControlValuesTest, HidingAndGreyingMarkForRepaintOnlyOnChange) {
  RecordingControl* a = Add(IRECT(0, 0, 10, 10), -1);
  // TakeDirty reads the mark and clears it, so each check below sees only what happened since the
  // one before.
  a->TakeDirty();
  a->Conceal(true);
  EXPECT_TRUE(a->TakeDirty());
  a->Conceal(true);
  EXPECT_FALSE(a->TakeDirty());
  a->Dim(true);
  EXPECT_TRUE(a->TakeDirty());
  // This flag asks for a single repaint with no change of state: the next TakeDirty reports it and
  // clears it.
  a->mRepaintNext = true;
  EXPECT_TRUE(a->TakeDirty());
  EXPECT_FALSE(a->TakeDirty());
}

}  // namespace
