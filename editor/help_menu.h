#pragma once
// The help and info menu: an area in the editor's top-left corner that draws nothing; a click
// opens a menu of "About ...", the manual, the change log and, with a tooltip parameter, the
// tooltip switch.
//
// Threads: every operation is [main]; the menu and the About alert are modal there while
// [audio] keeps running.
#include <string>

#include "kit/icontrol.h"
#include "kit/ipopup_menu.h"
#include "kit/wdl_string.h"

class IMyHelpMenuExt : public IControl {
 public:
  // The menu's items by index.
  enum Item { kItemInfo = 0, kItemAbout = 2, kItemManual = 3, kItemChangelog = 4, kItemTooltips = 6 };

  // Null addresses are empty; tooltipParam -1 leaves "Enable Tooltips" out.
  IMyHelpMenuExt(IPlugBase* plug, IRECT rect, const char* manualUrl, const char* changelogUrl,
                 int tooltipParam);
  ~IMyHelpMenuExt() override = default;

  // Any button, any modifiers: the menu. The button-down flag is cleared first, so nothing the
  // menu does counts as a click on the plug-in's side.
  void HandlePress(int x, int y, const IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, const IMouseMod* mod) override;
  bool Paint(IGraphics* graphics) override;

  // Builds the menu, runs it and performs the pick.
  void ShowHelpMenu();
  // The About box's nine lines, each ending in "\n".
  std::string AboutText() const;

  IPopupMenu mMenu;
  WDL_String mManualUrl;
  WDL_String mChangelogUrl;
  int mTooltipParam;
};

// The editor's one help menu, at its place in the top-left corner with the product's two web
// addresses and the tooltip "Info"; the layout adds it as control 6.
IMyHelpMenuExt* MakeEditorHelpMenu(IPlugBase* plug, int tooltipParam);

// The date this program was built, as "Mar 11 2021" (no padding before a one-digit day).
std::string BuildDateText();
