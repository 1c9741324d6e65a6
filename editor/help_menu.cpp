/*
 * Builds the help menu afresh for each press, runs it modally and acts on the index picked. A pick
 * opens an address, flips the tooltip parameter or shows the About text, which AboutText gathers
 * from the plug-in at that moment. The order in which items are added must match the Item enum,
 * because the pick is known by its position alone.
 */
#include "editor/help_menu.h"

#include <cstdio>

#include "kit/igraphics.h"
#include "kit/iparam.h"
#include "kit/iplug_base.h"
#include "kit/plugin_group.h"

#ifndef MEVOX_MANUAL_URL
#define MEVOX_MANUAL_URL ""
#endif
#ifndef MEVOX_CHANGELOG_URL
#define MEVOX_CHANGELOG_URL ""
#endif

IMyHelpMenuExt::IMyHelpMenuExt(IPlugBase* plug, IRECT rect, const char* manualUrl,
                               const char* changelogUrl, int tooltipParam)
    : IControl(plug, rect), mManualUrl(manualUrl), mChangelogUrl(changelogUrl),
      mTooltipParam(tooltipParam) {}

void IMyHelpMenuExt::HandlePress(int, int, const IMouseMod*) {
  if (IGraphics* graphics = Graphics()) graphics->mButtonHeld = false;
  ShowHelpMenu();
}

void IMyHelpMenuExt::HandleDoubleClick(int, int, const IMouseMod*) {}

bool IMyHelpMenuExt::Paint(IGraphics*) { return true; }

void IMyHelpMenuExt::ShowHelpMenu() {
  IGraphics* graphics = Graphics();
  if (!graphics) return;
  IParam* tooltips = mTooltipParam != -1 ? mOwnerPlug->ParamAt(mTooltipParam) : nullptr;
  // Clearing first keeps items from piling up over repeated presses. The heading and separators
  // take indices too: Info is 0, the separator 1, About 2, the manual 3, the version item 4, the
  // second separator 5 and the tooltip switch 6.
  mMenu.RemoveAllItems();
  mMenu.AddTextItem("Info", -1, IPopupMenuItem::ItemHeading);
  mMenu.AddTextItem("", -1, IPopupMenuItem::ItemSeparator);
  mMenu.AddTextItem("About ...");
  mMenu.AddTextItem("Open Manual ...");
  mMenu.AddTextItem("Check Version ...");
  if (mTooltipParam != -1) {
    mMenu.AddTextItem("", -1, IPopupMenuItem::ItemSeparator);
    mMenu.AddTextItem("Enable Tooltips");
    // The index is that of the item just added. A missing parameter leaves it unchecked.
    mMenu.SetItemCheck(mMenu.NumItems() - 1, tooltips && tooltips->Int() == 1);
  }
  // A dismissed menu ends here, before mPickedIndex is read.
  if (graphics->RunPopupMenu(&mMenu, mDrawRect) != &mMenu) return;
  switch (mMenu.mPickedIndex) {
    case kItemAbout:
      graphics->ShowAlert(AboutText().c_str(), "About", kAlertOK);
      break;
    case kItemManual:
      graphics->OpenUrlOrPath(mManualUrl.Get());
      break;
    case kItemChangelog:
      graphics->OpenUrlOrPath(mChangelogUrl.Get());
      break;
    case kItemTooltips:
      // An index other than -1 may still have given no parameter; the item is then shown, but
      // picking it changes nothing.
      if (!tooltips) break;
      // The plug-in hears it directly; the host keeps its copy.
      tooltips->SetFromNormalized(tooltips->Int() == 1 ? 0.0 : 1.0);
      mOwnerPlug->OnParameterChange(mTooltipParam);
      break;
    default:
      break;
  }
}

std::string IMyHelpMenuExt::AboutText() const {
  IPlugBase* plug = mOwnerPlug;
  // The widest channel layout limits the pins asked about. With a widest layout of 4-2 and two
  // inputs and two outputs connected, the line reads "2-2 (4-2)".
  const EffectType widest = WidestEffectType(EffectTypesFromChannelIO(plug->ChannelIOText()));
  int inputs = 0, outputs = 0;
  for (int i = 0; i < widest.inputs; ++i) inputs += plug->InputConnected(i) ? 1 : 0;
  for (int i = 0; i < widest.outputs; ++i) outputs += plug->OutputConnected(i) ? 1 : 0;
  char channels[64], delay[64], rate[64];
  std::snprintf(channels, sizeof channels, "%d-%d (%d-%d)", inputs, outputs, widest.inputs,
                widest.outputs);
  std::snprintf(delay, sizeof delay, "%d%ssmp", plug->mLatencySamples, " ");
  std::snprintf(rate, sizeof rate, "%.2lf Hz", plug->mRateHz);
  std::string text;
  const auto line = [&text](const char* prefix, const std::string& value) {
    text += prefix;
    text += value;
    text += "\n";
  };
  line("Manufacturer: ", plug->MakerName());
  line("Plugin name: ", plug->EffectName());
  line("Version: ", VersionText(plug->VersionCode()));
  line("Build date: ", BuildDateText());
  line("Format: ", std::string(plug->ApiNameText()) + " " + plug->ArchNameText());
  line("Host: ", plug->HostNameText());
  line("Channels: ", channels);
  line("Plugin delay: ", delay);
  line("Sample Rate: ", rate);
  return text;
}

IMyHelpMenuExt* MakeEditorHelpMenu(IPlugBase* plug, int tooltipParam) {
  auto* menu = new IMyHelpMenuExt(plug, IRECT(0, 0, 120, 32), MEVOX_MANUAL_URL,
                                  MEVOX_CHANGELOG_URL, tooltipParam);
  menu->SetTooltip("Info");
  return menu;
}

std::string BuildDateText() {
  // The compiler's date of this unit, "Mmm dd yyyy" with a blank before a one-digit day.
  std::string date = __DATE__;
  // Index 3 is the blank after the month and index 4 the padding of a one-digit day, so erasing
  // one character leaves a single space. A two-digit day has a digit at index 4 and is kept whole.
  if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
  return date;
}
