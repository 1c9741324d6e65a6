// The session host's editor commands: the events each pointer command delivers, the answers to
// menus and prompts, the redraw ticks, and the editor's picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/session_runner.h"

namespace {

const std::string kOne = "track A stereo\ninsert A mevox P\n";

// Returns a copy of the log even when the session failed. The check is EXPECT_TRUE because
// ASSERT_TRUE can't be used in a function that returns a value, so the caller's comparison still
// runs after a failure.
std::vector<std::string> LogOf(const std::string& script, FakeBundle* bundle) {
  const SessionResult r = RunSession(script, bundle);
  EXPECT_TRUE(r.ok) << r.error;
  return bundle->mEditorLog;
}

// A drag is delivered one pixel at a time: from y 40 by 3, the control sees moves to 41, 42 and
// 43, each with a step of 1, and the release comes at 43. A drag of 0 gives a plain press and
// release.
TEST(HostEditorPointer, EachCommandDeliversItsEvents) {
  struct Case {
    const char* line;
    // Each entry holds the instance's number, the event and its position, then the step for a drag
    // or the turn for a wheel, then the modifiers.
    std::vector<std::string> log;
  } cases[] = {
      {"click P 10 20", {"0 over 10 20", "0 down 10 20", "0 up 10 20"}},
      {"click P 0 609 shift ctrl alt cmd right",
       {"0 over 0 609 shift ctrl alt cmd right", "0 down 0 609 shift ctrl alt cmd right",
        "0 up 0 609 shift ctrl alt cmd right"}},
      {"dblclick P 5 6 alt",
       {"0 over 5 6 alt", "0 down 5 6 alt", "0 up 5 6 alt", "0 double 5 6 alt", "0 up 5 6 alt"}},
      {"drag P 30 40 3 shift",
       {"0 over 30 40 shift", "0 down 30 40 shift", "0 drag 30 41 0 1 shift",
        "0 drag 30 42 0 1 shift", "0 drag 30 43 0 1 shift", "0 up 30 43 shift"}},
      // A drag may leave the editor; only the press has to land on it.
      {"drag P 30 1 -2",
       {"0 over 30 1", "0 down 30 1", "0 drag 30 0 0 -1", "0 drag 30 -1 0 -1", "0 up 30 -1"}},
      {"drag P 7 7 0", {"0 over 7 7", "0 down 7 7", "0 up 7 7"}},
      {"wheel P 423 0 -3 cmd", {"0 over 423 0 cmd", "0 wheel 423 0 -3 cmd"}},
  };
  // A new bundle for each case keeps earlier events out of the log and starts the instance numbers
  // at 0 again.
  for (const Case& c : cases) {
    FakeBundle bundle;
    EXPECT_EQ(LogOf(kOne + c.line + "\n", &bundle), c.log) << c.line;
  }
}

// The form of a line is checked before its names: the first scripts never insert P, yet the error
// is about usage. The editor's far edges are exclusive, so with a width of 424 the last column is
// 423 and a click at 424 is refused.
TEST(HostEditorPointer, BadLinesAreRefused) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"click P 1\n", "1: usage: click NAME X Y [shift] [ctrl] [alt] [cmd] [right]"},
      {"dblclick P 1 y\n", "1: usage: dblclick NAME X Y [shift] [ctrl] [alt] [cmd] [right]"},
      {"click P 1.5 2\n", "1: usage: click NAME X Y [shift] [ctrl] [alt] [cmd] [right]"},
      {"click P 1 2 meta\n", "1: unknown modifier 'meta' (shift, ctrl, alt, cmd, right)"},
      {"click P 1 2 shift alt shift\n", "1: modifier 'shift' given twice"},
      {"drag P 1 2\n", "1: usage: drag NAME X Y DY [shift] [ctrl] [alt] [cmd] [right]"},
      {"drag P 1 2 100001\n", "1: a drag is a whole number of pixels from -100000 to 100000"},
      {"wheel P 1 2 0\n", "1: a wheel turn is a whole number of steps from -10000 to 10000, not 0"},
      {"wheel P 1 2 up\n",
       "1: a wheel turn is a whole number of steps from -10000 to 10000, not 0"},
      {"tick now\n", "1: usage: tick"},
      {"editor P\n", "1: usage: editor NAME PATH"},
      {"editor P \"\"\n", "1: usage: editor NAME PATH"},
      // Found before the run, from the names and the editor the bundle declares.
      {"track A stereo\ninsert A gain 0 G\nclick G 1 2\n", "3: 'G' is not a plug-in instance"},
      {"click Q 1 2\n", "1: unknown instance 'Q'"},
      {"track A stereo\ninsert A mevox P\nclick P 424 10\n",
       "3: (424, 10) lies outside the editor of 'P' (424 by 610)"},
      {"track A stereo\ninsert A mevox P\nwheel P 3 -1 1\n",
       "3: (3, -1) lies outside the editor of 'P' (424 by 610)"},
  };
  for (const Case& c : cases) {
    FakeBundle bundle;
    const SessionResult r = RunSession(c.script, &bundle);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
  // One bundle serves all three runs, so the final count of 0 shows that none of them got as far
  // as making an instance.
  FakeBundle bundle;
  bundle.mHasEditor = false;
  EXPECT_EQ(RunSession(kOne + "click P 1 2\n", &bundle).error, "3: 'P' has no editor");
  EXPECT_EQ(RunSession(kOne + "editor P x.png\n", &bundle).error, "3: 'P' has no editor");
  EXPECT_EQ(RunSession(kOne + "print P about\n", &bundle).error, "3: 'P' has no editor");
  EXPECT_EQ(bundle.mCreated, 0);
}

// An editor whose press opens this menu: 0 "Off", 1 a separator, 2 "Gone" (disabled), 3 "Info"
// (a heading), 4 "21-40" opening "21" and "22" (disabled), 5 "Empty" opening nothing.
std::vector<HostedMenuItem> PressMenu() {
  // The third field says that the item opens a submenu, and the list after it holds the submenu's
  // items.
  HostedMenuItem group{
      "21-40", 0, true, {{"21", 0, false, {}}, {"22", kHostedItemDisabled, false, {}}}};
  // An item's position here is the index an answer uses, and separators, headings and disabled
  // items count too. Reordering the list changes the picks and error texts expected below. "Empty"
  // is marked as opening a submenu but has no items, which gives a different error from "Off",
  // which opens none.
  return {{"Off", kHostedItemChecked, false, {}},
          {"", kHostedItemSeparator, false, {}},
          {"Gone", kHostedItemDisabled, false, {}},
          {"Info", kHostedItemHeading, false, {}},
          group,
          {"Empty", 0, true, {}}};
}

// Menu answers and prompt answers each keep their own order, but their order relative to each
// other is free: the last click queues its prompt answer first, the others their menu answer.
TEST(HostEditorAnswers, MenusAndPromptsTakeTheAnswersInOrder) {
  FakeBundle bundle;
  bundle.mPressMenu = PressMenu();
  bundle.mPressPrompts = 1;
  const SessionResult r =
      RunSession(kOne +
                     "answer menu 4/0\nanswer prompt \"-6 dB\"\nclick P 1 1\n"
                     "answer menu 3\nanswer prompt 2k5\nclick P 1 1\n"
                     "answer menu dismiss\nclick P 1 1\n"
                     "# nothing queued: the menu is dismissed, the entry cancelled\n"
                     "click P 1 1\n"
                     "answer prompt \"\"\nanswer menu 0\ndblclick P 1 1\n",
                 &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  // The double click's first press takes both answers; its double click event opens nothing.
  EXPECT_EQ(bundle.mPicks, (std::vector<std::vector<int>>{{4, 0}, {3}, {}, {}, {0}}));
  // An unanswered prompt is logged as "<cancel>", while one answered with an empty text is logged
  // as "", so the two stay distinct.
  EXPECT_EQ(bundle.mEntered,
            (std::vector<std::string>{"-6 dB", "2k5", "<cancel>", "<cancel>", ""}));
}

TEST(HostEditorAnswers, AnAnswerThatDoesNotFitStopsAtItsLine) {
  struct Case {
    const char* answer;
    const char* error;
  } cases[] = {
      {"6", "3: answer menu 6: the menu has no item 6 (its items are 0 to 5)"},
      {"1", "3: answer menu 1: item 1 is a separator"},
      {"2", "3: answer menu 2: item 2 \"Gone\" is disabled"},
      {"4", "3: answer menu 4: item 4 \"21-40\" opens a submenu: answer 4/J for its item J"},
      {"0/1", "3: answer menu 0/1: item 0 \"Off\" opens no submenu"},
      {"4/1", "3: answer menu 4/1: item 4/1 \"22\" is disabled"},
      {"4/2", "3: answer menu 4/2: the submenu of item 4 has no item 2 (its items are 0 to 1)"},
      {"5/0", "3: answer menu 5/0: the submenu of item 5 has no item 0 (it is empty)"},
  };
  for (const Case& c : cases) {
    FakeBundle bundle;
    bundle.mPressMenu = PressMenu();
    const SessionResult r =
        RunSession(kOne + "answer menu " + c.answer + "\nclick P 1 1\nprint P levels\n", &bundle);
    EXPECT_FALSE(r.ok) << c.answer;
    EXPECT_EQ(r.error, c.error) << c.answer;
    // The menu was dismissed and the run stopped after the click.
    EXPECT_EQ(bundle.mPicks, (std::vector<std::vector<int>>{{}})) << c.answer;
    EXPECT_EQ(r.out, "") << c.answer;
  }
}

TEST(HostEditorAnswers, UnusedAnswersAndBadFormsAreErrors) {
  struct Case {
    // A string that owns its text, because several scripts are joined from kOne and a pointer into
    // the temporary result would dangle.
    std::string script;
    const char* error;
  } cases[] = {
      {kOne + "answer menu 0\ntick\nclick P 1 1\n",
       "3: unused answer menu 0: nothing opened a menu by the end of line 4"},
      {kOne + "answer menu 0\nanswer prompt \"a b\"\nclick P 1 1\n",
       "4: unused answer prompt \"a b\": nothing opened a text entry by the end of line 5"},
      // Checked before anything runs.
      {kOne + "print P levels\nanswer prompt x\nanswer menu 0\n",
       "4: unused answer prompt x: no command follows to open it"},
      {"answer menu -1\ntick\n",
       "1: a menu answer is an item index I, I/J for item J of the submenu "
       "that item I opens, or dismiss"},
      {"answer menu 1/2/3\ntick\n",
       "1: a menu answer is an item index I, I/J for item J of the "
       "submenu that item I opens, or dismiss"},
      {"answer menu /2\ntick\n",
       "1: a menu answer is an item index I, I/J for item J of the "
       "submenu that item I opens, or dismiss"},
      {"answer prompt\ntick\n",
       "1: usage: answer menu ITEM | answer menu dismiss | answer prompt TEXT | answer alert"},
      {"answer alert ok\ntick\n",
       "1: usage: answer menu ITEM | answer menu dismiss | answer prompt TEXT | answer alert"},
  };
  for (const Case& c : cases) {
    FakeBundle bundle;
    bundle.mPressMenu = PressMenu();
    const SessionResult r = RunSession(c.script, &bundle);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.error, c.error) << c.script;
  }
}

// The frame count towards the next tick survives a change of block size: 0.01 s leaves 480 frames,
// 0.03 s adds 1440, and together they reach 1920. The spacing follows the rate, so at 8000 Hz a
// tick is due after 320 frames, which is 0.04 s.
TEST(HostEditorTicks, TickAndRenderRedrawEveryEditor) {
  FakeBundle bundle;
  const SessionResult r = RunSession(
      "rate 48000\nblock 480\ntrack A stereo\ninsert A mevox P\ntrack B mono\ninsert B gain 0\n"
      "insert B mevox Q\ntick\n"
      // 25 ticks a second of audio: one at every 1920 frames, counted across blocks and lines.
      "render 1 s\nrender 1000 blocks\n"
      "block 7\nrender 0.01 s\nrender 0.03 s\n"
      "rate 8000\nrender 0.04 s\n",
      &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  int ticks[2] = {0, 0};
  // The first character is the instance's number and picks the counter, which works only while the
  // numbers are single digits below 2.
  for (const std::string& entry : bundle.mEditorLog)
    if (entry.size() > 2 && entry.substr(1) == " tick") ++ticks[entry[0] - '0'];
  // 1 + 25 + 250 + 1 (0.04 s at 48 kHz) + 1 (0.04 s at 8 kHz).
  EXPECT_EQ(ticks[0], 278);
  EXPECT_EQ(ticks[1], 278);
  // The explicit tick comes before any audio and reaches the instances in the order they were
  // inserted. The gain between them takes no number, so Q is 1.
  EXPECT_EQ(bundle.mEditorLog[0], "0 tick");
  EXPECT_EQ(bundle.mEditorLog[1], "1 tick");
}

TEST(HostEditorTicks, EditorAndTooltipReachTheInstance) {
  const TestFolder folder;
  // The space in the file name, like the one in the instance name, checks that a quoted argument
  // stays in one piece.
  const std::string picture = folder.Path() + "a b.png";
  FakeBundle bundle;
  const SessionResult r =
      RunSession(kOne + "insert A mevox \"Second One\"\neditor \"Second One\" \"" + picture +
                     "\"\nprint P tooltip\n",
                 &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  // This is the whole log: asking for a picture sends the editor no tick or pointer event, and P
  // is left alone.
  EXPECT_EQ(bundle.mEditorLog, (std::vector<std::string>{"1 png"}));
  std::ifstream file(picture, std::ios::binary);
  // The file must hold exactly the bytes the instance supplied. If it was never written, the
  // stream reads as empty and the comparison fails.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "png 1");
  EXPECT_EQ(r.out, "Tip 0\n");
}

}  // namespace
