/*
 * Drives the editor's help menu through simulated clicks and checks what it shows and does. The
 * fixture builds an instance and a graphics context around one menu control, then replaces the
 * context's popup, alert and address handlers with lambdas. A click travels from the context to
 * the control, which asks the popup handler for a choice; the fixture answers with the item a test
 * stored beforehand, and the result lands in recorded alerts, recorded addresses or the tooltip
 * parameter. The context has to be released before the instance it points at, both at the end of a
 * test and between two setups within one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/help_menu.h"
#include "kit/igraphics.h"
#include "kit/plugin_chunk.h"
#include "support/test_host.h"

namespace {

struct ShownItem {
  std::string text;
  int flags;
  bool operator==(const ShownItem& o) const { return text == o.text && flags == o.flags; }
};

// An instance with a graphics context of the test's own holding the help menu, as the layout
// places it; the context's responders record what it shows and pick what the test says.
class HelpMenuTest : public ::testing::Test {
 protected:
  // Builds the instance first, then the context that points at it. A tooltipParam of -1 leaves out
  // the tooltip switch and the separator above it. Before a second call in the same test, TearDown
  // has to run: assigning plug destroys the old instance while the old context's refresh thread
  // could still be calling it.
  void Make(int channels, int tooltipParam = kToggleTooltips) {
    plug = MakeInstance(512, channels, 48000.0);
    graphics = std::make_unique<IGraphicsMac>(plug.get(), 424, 610, 0);
    menu = MakeEditorHelpMenu(plug.get(), tooltipParam);
    graphics->AddControl(menu);
    graphics->mPopupResponder = [this](const IPopupMenu& shown, const IRECT& rect) {
      shownItems.clear();
      for (int i = 0; i < shown.NumItems(); ++i)
        shownItems.push_back({shown.ItemAt(i)->Text(), shown.ItemAt(i)->Flags()});
      buttonHeldDuringMenu = graphics->mButtonHeld;
      shownOver = rect;
      // An empty result means the menu was dismissed; otherwise the single number is the index of
      // the picked item.
      return pick < 0 ? std::vector<int>() : std::vector<int>{pick};
    };
    graphics->mAlertResponder = [this](const char* text, const char* caption, int kind) {
      alerts.push_back(std::string(caption) + "|" + std::to_string(kind) + "|" + text);
      return static_cast<int>(kAnswerOK);
    };
    graphics->mOpenUrlResponder = [this](const char* address) {
      opened.push_back(address);
      return false;
    };
  }
  void TearDown() override {
    // The context's refresh thread calls the instance: it goes first.
    graphics.reset();
  }
  void ClickMenu(const IMouseMod& mod) {
    graphics->OnMouseDown(10, 10, mod);
    graphics->OnMouseUp(10, 10, IMouseMod());
  }
  void Pick(int item) {
    pick = item;
    IMouseMod left;
    left.leftButton = true;
    ClickMenu(left);
  }

  MevoxPtr plug;
  std::unique_ptr<IGraphicsMac> graphics;
  IMyHelpMenuExt* menu = nullptr;
  int pick = -1;
  std::vector<ShownItem> shownItems;
  // Starts as true, so a later false proves that the popup handler ran and saw the button already
  // released.
  bool buttonHeldDuringMenu = true;
  IRECT shownOver;
  std::vector<std::string> alerts;
  std::vector<std::string> opened;
};

TEST_F(HelpMenuTest, ItemsWithAndWithoutTheTooltipSwitch) {
  Make(2);
  EXPECT_EQ(menu->mDrawRect, IRECT(0, 0, 120, 32));
  EXPECT_STREQ(menu->Tooltip(), "Info");
  EXPECT_EQ(menu->mBoundParam, -1);
  // Any button and any modifiers open the same menu.
  IMouseMod odd;
  odd.rightButton = odd.shiftKey = odd.optionKey = odd.controlKey = true;
  ClickMenu(odd);
  const std::vector<ShownItem> full = {{"Info", IPopupMenuItem::ItemHeading},
                                       {"", IPopupMenuItem::ItemSeparator},
                                       {"About ...", 0},
                                       {"Open Manual ...", 0},
                                       {"Check Version ...", 0},
                                       {"", IPopupMenuItem::ItemSeparator},
                                       {"Enable Tooltips", IPopupMenuItem::ItemChecked}};
  EXPECT_EQ(shownItems, full);
  EXPECT_FALSE(buttonHeldDuringMenu);
  EXPECT_EQ(shownOver, IRECT(0, 0, 120, 32));
  // Info and the separators do nothing.
  for (int item : {0, 1, 5}) Pick(item);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(plug->ParamAt(kToggleTooltips)->Value(), 1.0);

  // Releases the old context before Make replaces the instance. The framework's own TearDown call
  // at the end then resets the second context.
  TearDown();
  Make(2, -1);
  Pick(-1);
  // The first five entries run from the heading to the version check, so the second separator goes
  // away together with the switch.
  EXPECT_EQ(shownItems, std::vector<ShownItem>(full.begin(), full.begin() + 5));
}

TEST_F(HelpMenuTest, AboutBoxForStereoAndMonoInserts) {
  for (int channels : {2, 1}) {
    Make(channels);
    Pick(IMyHelpMenuExt::kItemAbout);
    const std::string arch = sizeof(void*) == 8 ? "x64" : "x32";
    // Only the first pair follows the insert; the pair in brackets stays 2-2 for a mono instance
    // too.
    const std::string io = channels == 2 ? "2-2 (2-2)" : "1-1 (2-2)";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "About|0|Manufacturer: Harvenlode\nPlugin name: Mevox\nVersion: 1.9.0\n"
                         "Build date: " + BuildDateText() + "\nFormat: RTAS " + arch +
                         "\nHost: ProTools\nChannels: " + io +
                         "\nPlugin delay: 0 smp\nSample Rate: 48000.00 Hz\n");
    // The list belongs to the fixture and survives TearDown, so without this the mono round would
    // find two alerts.
    alerts.clear();
    TearDown();
  }
  // "Mmm d yyyy": the day without padding.
  const std::string date = BuildDateText();
  EXPECT_NE(date.find(' '), std::string::npos);
  // The compiler's __DATE__ pads a one-digit day with a second space, so a double space here would
  // mean the padding was kept.
  EXPECT_EQ(date.find("  "), std::string::npos);
}

TEST_F(HelpMenuTest, TheTwoAddressesGoToTheDesktop) {
  Make(2);
  Pick(IMyHelpMenuExt::kItemManual);
  Pick(IMyHelpMenuExt::kItemChangelog);
  EXPECT_EQ(opened, (std::vector<std::string>{MEVOX_MANUAL_URL, MEVOX_CHANGELOG_URL}));
  // An empty address is handed over all the same.
  menu->mManualUrl.Set("");
  Pick(IMyHelpMenuExt::kItemManual);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], "");
}

TEST_F(HelpMenuTest, EnableTooltipsTogglesWithoutTellingTheHost) {
  Make(2);
  int hostEvents = 0;
  plug->SetHostCallback([&](HostNotification, int, double) { ++hostEvents; });
  Pick(IMyHelpMenuExt::kItemTooltips);
  EXPECT_EQ(plug->ParamAt(kToggleTooltips)->Value(), 0.0);
  EXPECT_FALSE(plug->GetGUI()->mTooltipsOn);
  StateBuffer saved;
  ASSERT_TRUE(plug->StoreState(saved));
  double value = -1.0;
  // Reads the value at eight bytes per parameter index, which shows that the switched-off state is
  // also what gets saved.
  ASSERT_TRUE(saved.ReadDouble(8 * kToggleTooltips, &value));
  EXPECT_EQ(value, 0.0);

  Pick(-1);  // the mark follows the value
  EXPECT_EQ(shownItems.back().flags, 0);
  Pick(IMyHelpMenuExt::kItemTooltips);
  EXPECT_EQ(plug->ParamAt(kToggleTooltips)->Value(), 1.0);
  EXPECT_TRUE(plug->GetGUI()->mTooltipsOn);
  // Counts over both toggles: the parameter changed twice and the host callback was not called
  // once.
  EXPECT_EQ(hostEvents, 0);
}

}  // namespace
