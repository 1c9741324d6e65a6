// The editor: 51 controls over a black backdrop, each parameter declared just before the
// control that shows it. The engine keeps the indices of the controls it later shows,
// hides, greys or feeds.
#include "engine/editor_layout.h"

#include "editor/click_controls.h"
#include "editor/help_menu.h"
#include "editor/link_channel_menu.h"
#include "editor/parameter_popup_menu.h"
#include "editor/switch_controls.h"
#include "editor/value_controls.h"
#include "engine/mevox.h"
#include "kit/igraphics.h"
#include "kit/kit_controls.h"

namespace {
// Everything the editor's text styles share is fixed here: display grey text, Verdana, centred
// horizontally, white entry field with black entry text. The callers choose only size, weight,
// vertical alignment and smoothing, so a change here reaches all four styles below.
IText VerdanaStyle(int size, int weight, int valign, int smoothing) {
  return IText(size, DisplayGrey(), "Verdana", weight, IText::kAlignCenter, valign, 0, smoothing,
               IColor(255, 255, 255, 255), IColor(255, 0, 0, 0));
}
}  // namespace

IText ValueFieldStyle() {
  return VerdanaStyle(14, IText::kWeightBold, IText::kVAlignCenter, IText::kSmoothAntialiased);
}

IText KnobTextStyle() {
  return VerdanaStyle(16, IText::kWeightBold, IText::kVAlignTop, IText::kSmoothAntialiased);
}

IText HiddenFieldStyle() {
  return VerdanaStyle(14, IText::kWeightNormal, IText::kVAlignTop, IText::kSmoothDefault);
}

IText DisplayTextStyle() {
  IText style =
      VerdanaStyle(21, IText::kWeightBold, IText::kVAlignCenter, IText::kSmoothAntialiased);
  // VerdanaStyle centres every style, so right alignment is set on the returned copy and leaves
  // the other styles alone.
  style.mAlign = IText::kAlignRight;
  return style;
}

// Order matters throughout: add() returns the index a control got, and the engine keeps those
// indices in members that SetDisplayStyle, SetSnapshotSlotFilled and the other bridge methods look
// up later. Without a GUI it returns before any control is added or parameter declared.
void Mevox::BuildEditorLayout() {
  IGraphics* g = GetGUI();
  if (!g) return;
  auto image = [g](int id, const char* file, int frames) {
    return g->LoadBitmapResource(id, file, frames);
  };
  // Gives back the control's index, which callers keep only for controls the engine must reach
  // later. A null tooltip leaves the control without one.
  auto add = [g](IControl* control, const char* tooltip) {
    const int index = g->AddControl(control);
    if (tooltip) control->SetTooltip(tooltip);
    return index;
  };

  g->AddBackdropPanel(IColor(255, 0, 0, 0));
  // Tooltips start switched on, together with the mouse tracking they rely on. SetEditorTooltips
  // later changes the first flag, but only ever raises the second.
  g->mTrackMouseOver = true;
  g->mTooltipsOn = true;

  // Both backgrounds sit at 0, 0 and cover the same place, one for each role, so the indices are
  // kept to show one and hide the other. The -1 binds them to no parameter.
  mSenderBackground =
      add(new IBitmapControl(this, 0, 0, -1, image(101, "resources/img/background1.png", 1)), nullptr);
  mReceiverBackground =
      add(new IBitmapControl(this, 0, 0, -1, image(102, "resources/img/background2.png", 1)), nullptr);
  // The LEDs have no parameter either, so calls that go by parameter id cannot find them; their
  // two frames are switched through the kept index.
  mSenderLed = add(new IBitmapControl(this, 186, 51, -1,
                                      image(116, "resources/img/transmitter_led.png", 2)),
                   "Active LED: lights if link is active");
  mReceiverLed = add(new IBitmapControl(this, 10, 275, -1,
                                        image(117, "resources/img/receiver_led.png", 2)),
                     "Active LED: lights if link is active");

  DeclareParameter(kToggleTooltips);
  add(new IInvisibleClickControl(this, IRECT(296, 0, 426, 32), kActionPresetDump), nullptr);
  add(MakeEditorHelpMenu(this, kToggleTooltips), "Info");
  // This unseen 104 by 32 area opens the help, and a click on the page image added next closes it
  // again.
  mShowHelpArea =
      add(new IInvisibleClickControl(this, IRECT(160, 320, 264, 352), kActionShowHelp), nullptr);
  mHelpPageControl = add(new IBitmapControlClick(this, 12, 114,
                                                 image(143, "resources/img/help_page.png", 1),
                                                 kActionHideHelp),
                         nullptr);

  DeclareParameter(kMode);
  const IBitmapStrip modeStrip = image(112, "resources/img/selector_plugin_mode.png", 2);
  add(new IMyPopupMenu(this, 16, 62, kMode, &modeStrip), "Plugin Mode: Sender/Receiver");

  DeclareParameter(kLinkChannel);
  const IBitmapStrip channelStrip = image(127, "resources/img/simple_parameter1.png", 1);
  const IText valueStyle = ValueFieldStyle();
  // The menu is told which roles this instance has, and gets the table size of 257, which covers
  // channels 0 to 256.
  auto* channelMenu = new IMyPopupMenuChannel(this, 98, 62, kLinkChannel, &channelStrip,
                                              &valueStyle, mHasSender, mHasReceiver,
                                              kLinkTableSize);
  add(channelMenu, "Current link channel (Link ID)");
  // Published only after the menu is built and added, because the refresh thread passes the
  // instance's role to it through SetChannelMenuRole.
  mChannelPopup.store(channelMenu);

  DeclareParameter(kLinkChannelSet);
  add(new IPushControl(this, 140, 62, kLinkChannelSet,
                       image(126, "resources/img/autolink_button.png", 2)),
      "Auto link Sender/Receiver");
  mLatencyButton = add(new IClickControl1(this, 240, 62, kActionMeasureLatency,
                                          image(131, "resources/img/pdc.png", 2)),
                       "PDC: start/Stop automatic latency measurement (");

  // Shared by the Latency field and, further down, by all the hidden fields.
  const IBitmapStrip fieldStrip = image(113, "resources/img/simple_parameter.png", 1);
  DeclareParameter(kLatency);
  mLatencyControl = add(new IParameterButton(this, 163, 62, kLatency, fieldStrip, valueStyle),
                        "Latency (smp): click to change");

  DeclareParameter(kRMS_Mode);
  // Six frames, as many as there are measure modes (0 to 5); a new mode needs a wider strip as
  // well as a new enum value.
  const IBitmapStrip measureStrip = image(125, "resources/img/selector_rms_mode.png", 6);
  add(new IMyPopupMenu(this, 342, 62, kRMS_Mode, &measureStrip),
      "Metering mode: RMS Sum, RMS Avg, EBU SL, EBU ML, VU, Max Peak");

  DeclareParameter(kRMS_Window);
  add(new IParameterButton(this, 272, 62, kRMS_Window,
                           image(130, "resources/img/simple_parameter2.png", 1), valueStyle),
      "RMS window (ms): click to change");

  DeclareParameter(kRefLevel);
  add(new IParameterButtonStepped(this, 16, 141, kRefLevel,
                                  image(132, "resources/img/simple_parameter3.png", 1),
                                  valueStyle),
      "Ref level (dbFS): Pre-FX");

  DeclareParameter(kDriveFX);
  add(new IKnobMultiControlTextStepped(this, IRECT(95, 279, 197, 381), kDriveFX,
                                       image(104, "resources/img/drive_source_gain.png", 101),
                                       KnobTextStyle()),
      "Drive FX (dB): gain fed into FX chain");

  DeclareParameter(kABFX);
  add(new ISwitchControl2(this, 227, 279, kABFX, image(134, "resources/img/ab.png", 2)),
      "AB FX: click to toggle Pre-FX and Post-FX signal");

  DeclareParameter(kLevelMatch);
  add(new IRadioButtonsControl_3(this, IRECT(114, 488, 339, 520), kLevelMatch,
                                 image(135, "resources/img/m_manual.png", 2),
                                 image(136, "resources/img/m_auto.png", 2),
                                 image(137, "resources/img/m_gstg.png", 2)),
      "Match mode: manual/auto/gain stage");

  DeclareParameter(kInverseMatch);
  // Starts at x 339, exactly where the match mode row ends (114 to 339), so the two join into one
  // strip. Moving or widening one means adjusting the other.
  add(new ISwitchControl(this, 339, 488, kInverseMatch, image(138, "resources/img/m_inv.png", 2)),
      "Inverse: toggles inverse gain matching");

  DeclareParameter(kDeltaMonitor);
  add(new ISwitchControl(this, 365, 257, kDeltaMonitor,
                         image(128, "resources/img/deltamonitor.png", 2)),
      "Delta monitoring: click to enable");

  DeclareParameter(kDisableStoreGainDiff);
  add(new ISwitchControl(this, 365, 306, kDisableStoreGainDiff,
                         image(144, "resources/img/disable_pregain_storage.png", 2)),
      "Disable Storage GainDiff");

  DeclareParameter(kSnapShot);
  auto* selector = new IRadioButtonsControl_4_Special(
      this, IRECT(120, 552, 280, 582), kSnapShot, image(139, "resources/img/ss1.png", 3),
      image(140, "resources/img/ss2.png", 3), image(141, "resources/img/ss3.png", 3),
      image(142, "resources/img/ss4.png", 3));
  // The slots are cleared through the pointer because SetSnapshotSlotFilled finds the selector by
  // mSnapshotControl, which is not assigned until the next statement.
  for (int k = 0; k < kNumSnapshots; ++k) selector->SetSlotFilled(k, false);
  mSnapshotControl = add(selector, "Store/Recall 4 snapshots");
  mClearSnapshotButton = add(new IClickControl(this, 345, 552, kActionClearSnapshot,
                                               image(119, "resources/img/clr_button.png", 2)),
                             "Clear current snapshot");
  mStoreSnapshotButton = add(new IClickControl(this, 285, 552, kActionStoreSnapshot,
                                               image(120, "resources/img/sto_button.png", 2)),
                             "Store current snapshot");

  DeclareParameter(kActive);
  add(new ISwitchControl(this, 10, 337, kActive, image(133, "resources/img/active.png", 2)),
      "Activate/Deactivate Mevox pair");

  // One strip serves all three reset buttons, and the next one both balance buttons.
  const IBitmapStrip resetStrip = image(114, "resources/img/reset_button.png", 2);
  const IBitmapStrip balanceStrip = image(115, "resources/img/balance_button.png", 2);
  DeclareParameter(kResetSenderRMSDB);
  add(new IPushControl(this, 371, 201, kResetSenderRMSDB, resetStrip),
      "Reset Pre-FX Cur/Max levels");
  DeclareParameter(kResetPreGainDiff);
  add(new IPushControl(this, 371, 121, kResetPreGainDiff, resetStrip),
      "Reset Pre-FX Diff/Gain values");
  DeclareParameter(kBalancePreGainDiff);
  // Unlike the reset buttons, this one is given an action instead of the parameter declared above
  // it; the kept index is how the engine reaches it. The post-FX balance button works the same
  // way.
  mBalancePreButton = add(new IClickControl(this, 275, 119, kActionBalancePre, balanceStrip),
                          "Match Pre-FX Diff/Gain values");
  DeclareParameter(kResetGainDiff);
  add(new IPushControl(this, 371, 422, kResetGainDiff, resetStrip),
      "Reset Post-FX Diff/Gain values");
  DeclareParameter(kBalanceGainDiff);
  mBalancePostButton = add(new IClickControl(this, 275, 422, kActionBalancePost, balanceStrip),
                           "Match Post-FX Diff/Gain values");

  // Fields that only carry the stored gains and snapshots for the host: never shown.
  const IText hiddenStyle = HiddenFieldStyle();
  // The field has to be added before it is hidden, since hiding by parameter id acts on the
  // controls already bound to that id.
  auto addHiddenField = [&](int id) {
    DeclareParameter(id);
    add(new IParameterButton(this, 0, 0, id, fieldStrip, hiddenStyle), nullptr);
    g->HideControlsOfParameter(id, true);
  };
  addHiddenField(kPreGainDiffStore);
  addHiddenField(kGainDiffStore);
  // Three fields per snapshot: set flag, gain and drive. With four snapshots and the two stored
  // gains that makes 14 hidden controls.
  for (int k = 0; k < kNumSnapshots; ++k) {
    addHiddenField(SnapshotSetFlagParam(k));
    addHiddenField(SnapshotGainParam(k));
    addHiddenField(SnapshotDriveParam(k));
  }

  // Three rows of two, numbered left to right and then down: slot 3 is the right one of the second
  // row, the pre-FX maximum. WriteDisplayText and SetDisplayStyle take these slot numbers, so
  // reordering the rectangles moves readings to other places; the tooltips below follow the same
  // order.
  static const IRECT kDisplayRects[6] = {
      IRECT(94, 129, 162, 166), IRECT(184, 129, 252, 166), IRECT(94, 209, 162, 246),
      IRECT(184, 209, 252, 246), IRECT(94, 429, 162, 466), IRECT(184, 429, 252, 466)};
  static const char* const kDisplayTooltips[6] = {
      "Pre-FX Diff level",  "Pre-FX Gain level",  "Pre-FX Current loudness",
      "Pre-FX Max loudness", "Post-FX Diff level", "Post-FX Gain level"};
  const IText displayStyle = DisplayTextStyle();
  for (int i = 0; i < 6; ++i)
    mDisplayControls[i] =
        add(new ITextControl2(this, kDisplayRects[i], displayStyle, ""), kDisplayTooltips[i]);

  // Comes last, when the channel menu is published and all control indices are set.
  RefreshLinkOccupancy();
}
