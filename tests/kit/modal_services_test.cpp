// Popup menus, value prompts, alerts and opening an address, answered through responders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "kit/ipopup_menu.h"
#include "support/test_plug.h"

namespace {

TEST(PopupMenuTest, ItemsAndFlags) {
  IPopupMenu menu;
  EXPECT_EQ(menu.mPickedIndex, -1);
  menu.AddTextItem("Info", -1, IPopupMenuItem::ItemHeading);
  menu.AddTextItem("", -1, IPopupMenuItem::ItemSeparator);
  menu.AddTextItem("About ...");
  menu.AddTextItem("Gone", -1, IPopupMenuItem::ItemDisabled);
  // Index 0 inserts at the front and moves the four items before it up by one, while -1 appends.
  // All the indices below count from this new order.
  menu.AddTextItem("First", 0);
  ASSERT_EQ(menu.NumItems(), 5);
  EXPECT_STREQ(menu.ItemAt(0)->Text(), "First");
  EXPECT_TRUE(menu.ItemAt(1)->IsHeading());
  // A heading can be picked; only separators, disabled items and items with a submenu can't.
  EXPECT_TRUE(menu.ItemAt(1)->IsPickable());
  EXPECT_TRUE(menu.ItemAt(2)->IsSeparator());
  EXPECT_FALSE(menu.ItemAt(2)->IsPickable());
  EXPECT_TRUE(menu.ItemAt(4)->IsDisabled());
  EXPECT_FALSE(menu.ItemAt(4)->IsPickable());
  // The flags are bits that can be combined: 1 disabled, 2 heading, 4 checked, 8 separator.
  EXPECT_EQ(menu.ItemAt(1)->Flags(), 2);
  EXPECT_EQ(menu.ItemAt(2)->Flags(), 8);
  EXPECT_EQ(menu.ItemAt(4)->Flags(), 1);
  EXPECT_EQ(menu.FindItemIndex("About ..."), 3);
  EXPECT_EQ(menu.FindItemIndex("nothing"), -1);
  EXPECT_EQ(menu.ItemAt(5), nullptr);

  menu.SetItemCheck(3, true);
  EXPECT_TRUE(menu.IsItemChecked(3));
  EXPECT_EQ(menu.ItemAt(3)->Flags(), 4);
  menu.SetItemCheck(0, true);
  // Clears the marks set on items 3 and 0 and sets the one on item 1, whose heading bit has to
  // survive.
  menu.CheckOnly(1);
  for (int i = 0; i < menu.NumItems(); ++i) EXPECT_EQ(menu.IsItemChecked(i), i == 1);
  EXPECT_EQ(menu.ItemAt(1)->Flags(), 2 | 4);

  menu.mPickedIndex = 3;
  // The picked index is reset along with the items, as it would otherwise point at an item that is
  // gone.
  menu.RemoveAllItems();
  EXPECT_EQ(menu.NumItems(), 0);
  EXPECT_EQ(menu.mPickedIndex, -1);
}

TEST(PopupMenuTest, SubmenusAreNotOwnedAndCopiesKeepThem) {
  // Declared before the menus that point to it, so it outlives them. An item stores just the
  // pointer: a copied menu shares the submenu, and clearing a menu must not delete it.
  IPopupMenu group;
  group.AddTextItem("21");
  IPopupMenu root;
  root.AddTextItem("OFF");
  root.AddSubmenuItem("21-40", &group);
  EXPECT_EQ(root.ItemAt(1)->Submenu(), &group);
  EXPECT_FALSE(root.ItemAt(1)->IsPickable());
  IPopupMenu copy = root;
  EXPECT_EQ(copy.ItemAt(1)->Submenu(), &group);
  root.RemoveAllItems();
  EXPECT_EQ(group.NumItems(), 1);
  EXPECT_EQ(copy.NumItems(), 2);
}

using ModalTest = EditorTest;

TEST_F(ModalTest, RunPopupMenuWithoutResponderDismisses) {
  IPopupMenu menu;
  menu.AddTextItem("a");
  // With no responder set, the menu behaves as if the user had closed it without a pick.
  EXPECT_EQ(g->RunPopupMenu(&menu, IRECT(0, 0, 10, 10)), nullptr);
  EXPECT_EQ(menu.mPickedIndex, -1);
}

TEST_F(ModalTest, RunPopupMenuReturnsTheMenuHoldingThePick) {
  IPopupMenu group;
  // Fills indices 0 to 19 with "21" to "40"; index 5, the item "26", is then disabled to serve as
  // a pick that must be refused.
  for (int i = 21; i <= 40; ++i) group.AddTextItem(std::to_string(i).c_str());
  group.ItemAt(5)->SetDisabled(true);
  IPopupMenu root;
  root.AddTextItem("OFF");
  root.AddTextItem("", -1, IPopupMenuItem::ItemSeparator);
  root.AddSubmenuItem("21-40", &group);

  // The responder's answer is a path with one index for each menu level. It is captured by
  // reference, so the test can change it between calls.
  std::vector<int> answer;
  IRECT seenRect;
  g->mPopupResponder = [&](const IPopupMenu& menu, const IRECT& rect) {
    EXPECT_EQ(&menu, &root);
    seenRect = rect;
    return answer;
  };
  answer = {0};
  EXPECT_EQ(g->RunPopupMenu(&root, IRECT(5, 6, 7, 8)), &root);
  EXPECT_EQ(root.mPickedIndex, 0);
  EXPECT_EQ(seenRect, IRECT(5, 6, 7, 8));

  // Item 2 of the root is the submenu, and item 3 in there is "24". The result is the menu that
  // holds the pick, and only that menu keeps an index; the root's 0 from the call before is
  // cleared.
  answer = {2, 3};
  EXPECT_EQ(g->RunPopupMenu(&root, IRECT()), &group);
  EXPECT_EQ(group.mPickedIndex, 3);
  EXPECT_EQ(root.mPickedIndex, -1);

  // In turn: no pick, a separator, a submenu item itself, a disabled item, an index past the
  // root's end, one past the group's end, and a step below an item that has no submenu. The first
  // round also shows that the pick left in the group is cleared.
  for (const std::vector<int>& bad : std::vector<std::vector<int>>{
           {}, {1}, {2}, {2, 5}, {7}, {2, 30}, {0, 1}}) {
    answer = bad;
    EXPECT_EQ(g->RunPopupMenu(&root, IRECT()), nullptr);
    EXPECT_EQ(root.mPickedIndex, -1);
    EXPECT_EQ(group.mPickedIndex, -1);
  }
}

TEST_F(ModalTest, PopupEndsWithTheClosingMouseUp) {
  auto* c = new RecordingControl(plug.get(), IRECT(10, 20, 50, 60), kTestMode);
  g->AddControl(c);
  IPopupMenu menu;
  menu.AddTextItem("Sender");
  menu.AddTextItem("Receiver");
  g->mPopupResponder = [](const IPopupMenu&, const IRECT&) { return std::vector<int>{1}; };
  IPopupMenu* result = nullptr;
  bool heldInMenu = false;
  // The menu runs inside the press handler, while the button still counts as held.
  c->mOnPress = [&] {
    heldInMenu = g->mButtonHeld;
    result = g->RunPopupMenu(&menu, c->mDrawRect);
  };
  IMouseMod m = LeftButton();
  m.shiftKey = true;
  m.optionKey = true;
  g->OnMouseDown(15, 25, m);
  EXPECT_TRUE(heldInMenu);
  EXPECT_EQ(result, &menu);
  // RunPopupMenu has ended the press by itself: the button is up, the modifiers are cleared, and
  // the control got its release, which closed the host edit. Without this the control would stay
  // captured after the menu closes.
  EXPECT_FALSE(g->mButtonHeld);
  const IMouseMod last = g->mLastMod;
  EXPECT_FALSE(last.leftButton || last.rightButton || last.shiftKey || last.controlKey ||
               last.optionKey || last.wheelFlag);
  EXPECT_EQ(c->mEvents, (std::vector<std::string>{"press", "release"}));
  EXPECT_EQ(plug->CountHost(kHostEditBegin, kTestMode), 1);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestMode), 1);
  // The real mouse up that follows reaches nobody and ends nothing more.
  g->OnMouseUp(15, 25, IMouseMod());
  EXPECT_EQ(c->mEvents.size(), 2u);
  EXPECT_EQ(plug->CountHost(kHostEditEnd, kTestMode), 1);
}

TEST_F(ModalTest, PromptIsOffByDefault) {
  auto* c = new RecordingControl(plug.get(), IRECT(0, 0, 10, 10), kTestDrive);
  g->AddControl(c);
  int asked = 0;
  // The comma expression counts the call and then returns false, which means cancelled.
  g->mTextEntryResponder = [&](const ITextEntryRequest&, std::string*) { return ++asked, false; };
  c->OpenPrompt();
  EXPECT_EQ(asked, 0);
}

TEST_F(ModalTest, RealPromptFiltersTheTextAndSetsTheValue) {
  auto* c = new RecordingControl(plug.get(), IRECT(0, 0, 40, 20), kTestDrive);
  c->mPromptOff = false;
  g->AddControl(c);
  // Set on the parameter directly, which isn't recorded in mChanges; the single change counted at
  // the end is the one from the prompt.
  plug->ParamAt(kTestDrive)->SetPlain(-3.5);
  ITextEntryRequest seen;
  g->mTextEntryResponder = [&](const ITextEntryRequest& request, std::string* text) {
    seen = request;
    *text = "1x2.5 dB";  // a field for reals keeps "12.5"
    return true;
  };
  c->OpenPromptAt(IRECT(1, 2, 3, 4));
  EXPECT_EQ(seen.kind, kEntryReal);
  EXPECT_EQ(seen.control, c);
  EXPECT_EQ(seen.paramIdx, kTestDrive);
  // The limit of 7 applies when mEntryMaxChars is left alone; the next test sets its own.
  EXPECT_EQ(seen.maxChars, 7);
  EXPECT_EQ(seen.rect, IRECT(1, 2, 3, 4));
  EXPECT_EQ(seen.initialText, "-3.5");
  EXPECT_DOUBLE_EQ(plug->ParamAt(kTestDrive)->Value(), 12.5);
  EXPECT_EQ(plug->mChanges.size(), 1u);
}

TEST_F(ModalTest, IntegerPromptAndCancel) {
  auto* c = new RecordingControl(plug.get(), IRECT(0, 0, 40, 20), kTestLink);
  c->mPromptOff = false;
  c->mEntryMaxChars = 8;
  g->AddControl(c);
  std::string typed = "3.7k";  // an integer field keeps "37"
  bool confirm = true;
  std::vector<std::string> prefilled;
  g->mTextEntryResponder = [&](const ITextEntryRequest& request, std::string* text) {
    EXPECT_EQ(request.kind, kEntryInteger);
    EXPECT_EQ(request.maxChars, 8);
    prefilled.push_back(request.initialText);
    *text = typed;
    return confirm;
  };
  c->OpenPrompt();
  EXPECT_EQ(plug->ParamAt(kTestLink)->Value(), 37.0);
  confirm = false;
  typed = "99";
  // Cancelled this time, so the typed 99 is dropped and mChanges stays at one entry. The prompt
  // opens with "37", the current value, and not with the raw text typed before.
  c->OpenPrompt();
  EXPECT_EQ(plug->mChanges.size(), 1u);
  EXPECT_EQ(prefilled, (std::vector<std::string>{"0", "37"}));
}

TEST_F(ModalTest, ChoicePromptIsAMenuOfValueTexts) {
  auto* c = new RecordingControl(plug.get(), IRECT(0, 0, 40, 20), kTestMode);
  c->mPromptOff = false;
  g->AddControl(c);
  bool textAsked = false;
  // The assignment is meant: it records the call and returns true.
  g->mTextEntryResponder = [&](const ITextEntryRequest&, std::string*) { return textAsked = true; };
  g->mPopupResponder = [](const IPopupMenu& menu, const IRECT&) {
    EXPECT_EQ(menu.NumItems(), 2);
    EXPECT_STREQ(menu.ItemAt(0)->Text(), "Sender");
    EXPECT_STREQ(menu.ItemAt(1)->Text(), "Receiver");
    // The mark sits on the parameter's current value, 0. Picking index 1 then sets both the
    // parameter and the control to 1.0.
    EXPECT_TRUE(menu.IsItemChecked(0));
    return std::vector<int>{1};
  };
  c->OpenPrompt();
  EXPECT_FALSE(textAsked);
  EXPECT_EQ(plug->ParamAt(kTestMode)->Value(), 1.0);
  EXPECT_EQ(c->mNormValue, 1.0);
}

TEST_F(ModalTest, PromptWithoutParameterGoesToTakeEnteredText) {
  // With no parameter there is no value to set, so the text, cut to five characters, goes to the
  // control itself and no change is reported.
  auto* c = new RecordingControl(plug.get(), IRECT(0, 0, 40, 20));
  c->mPromptOff = false;
  c->mEntryMaxChars = 5;
  g->AddControl(c);
  g->mTextEntryResponder = [](const ITextEntryRequest& request, std::string* text) {
    EXPECT_EQ(request.kind, kEntryAnyText);
    *text = "hello world";
    return true;
  };
  c->OpenPrompt();
  EXPECT_EQ(c->mEntered, (std::vector<std::string>{"hello"}));
  EXPECT_TRUE(plug->mChanges.empty());
}

TEST_F(ModalTest, DefaultPressOpensThePromptOnTheRightButton) {
  // Adds nothing to IControl but its constructors, so the press handling under test is the default
  // one.
  struct Plain : IControl {
    using IControl::IControl;
  };
  auto* c = new Plain(plug.get(), IRECT(0, 0, 40, 20), kTestDrive);
  c->mPromptOff = false;
  g->AddControl(c);
  int asked = 0;
  g->mTextEntryResponder = [&](const ITextEntryRequest&, std::string*) { return ++asked, false; };
  g->OnMouseDown(5, 5, LeftButton());
  g->OnMouseUp(5, 5, IMouseMod());
  EXPECT_EQ(asked, 0);
  IMouseMod right;
  right.rightButton = true;
  g->OnMouseDown(5, 5, right);
  EXPECT_EQ(asked, 1);
}

TEST(TextFilterTest, KeepsWhatATextFieldWouldLetThrough) {
  // The filter judges single characters, not the number they form: a real field keeps digits,
  // signs, the point and k or K, wherever they stand. An integer field drops the point and the k
  // as well. A limit of 0 means no limit.
  EXPECT_EQ(FilterEnteredText("-2k5x.1K+", kEntryReal, 0), "-2k5.1K+");
  EXPECT_EQ(FilterEnteredText("-2k5x.1K+", kEntryInteger, 0), "-251+");
  EXPECT_EQ(FilterEnteredText("123456789", kEntryReal, 7), "1234567");
  // Free text keeps letters but loses control characters such as the tab.
  EXPECT_EQ(FilterEnteredText("a\tb", kEntryAnyText, 0), "ab");
  EXPECT_EQ(FilterEnteredText(nullptr, kEntryReal, 7), "");
}

TEST_F(ModalTest, AlertsWithoutResponderAnswerAffirmatively) {
  // Without a responder nobody can answer, so the alert returns at once with OK or Yes, whichever
  // its kind offers.
  EXPECT_EQ(g->ShowAlert("text", "About", kAlertOK), kAnswerOK);
  EXPECT_EQ(g->ShowAlert("text", "About", kAlertYesNo), kAnswerYes);
  std::string seenText, seenCaption;
  g->mAlertResponder = [&](const char* text, const char* caption, int kind) {
    seenText = text;
    seenCaption = caption;
    return kind == kAlertOKCancel ? kAnswerCancel : kAnswerOK;
  };
  EXPECT_EQ(g->ShowAlert("Manufacturer: x\n", "About", kAlertOKCancel), kAnswerCancel);
  EXPECT_EQ(seenText, "Manufacturer: x\n");
  EXPECT_EQ(seenCaption, "About");
}

TEST_F(ModalTest, OpenUrlGoesToTheResponder) {
  std::string seen = "unset";
  g->mOpenUrlResponder = [&](const char* address) {
    seen = address;
    return true;
  };
  EXPECT_TRUE(g->OpenUrlOrPath("https://example.org/manual"));
  EXPECT_EQ(seen, "https://example.org/manual");
  EXPECT_TRUE(g->OpenUrlOrPath(""));
  EXPECT_EQ(seen, "");
}

TEST_F(ModalTest, OpenUrlFailsCleanlyWithoutAnOpener) {
  const char* oldPath = getenv("PATH");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = oldPath ? oldPath : "";
  const TestBundle empty("test.kit.nopath");  // a folder without any program
  // PATH now names just the empty bundle folder, so no program that could open the address is
  // found and the call has to return false.
  setenv("PATH", empty.Folder().c_str(), 1);
  const bool opened = g->OpenUrlOrPath("https://example.org");
  // Put back before the result is checked, since the environment is shared by the whole process
  // and later tests may need it.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(opened);
}

}  // namespace
