// The editor bridge of the bundle's entry point against the kit's own graphics context: what a
// control sees of the session host's pointer commands, menus, prompts and addresses, and the
// pictures; then the real bundle behind the editor commands.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/editor_answers.h"
#include "kit/module/hosted_editor.h"
#include "support/session_runner.h"
#include "support/test_plug.h"

namespace {

// "L" left, "R" right (or Command), then "S" "C" "O" "W" for the keys and the wheel flag.
std::string Bits(const IMouseMod& m) {
  std::string bits;
  if (m.leftButton) bits += 'L';
  if (m.rightButton) bits += 'R';
  if (m.shiftKey) bits += 'S';
  if (m.controlKey) bits += 'C';
  if (m.optionKey) bits += 'O';
  if (m.wheelFlag) bits += 'W';
  return bits;
}

// Logs every event with the modifiers it carried and whether the kit held the button.
class LoggingControl : public IControl {
 public:
  LoggingControl(IPlugBase* plug, const IRECT& r, std::vector<std::string>* log, int param = -1)
      : IControl(plug, r, param), mLog(log) {}
  void HandlePress(int, int, const IMouseMod* m) override {
    Log("press", m);
    if (mOnPress) mOnPress();
  }
  void HandleRelease(int, int, const IMouseMod* m) override { Log("release", m); }
  void HandleDragMove(int, int y, int dX, int dY, const IMouseMod* m) override {
    Log("drag " + std::to_string(y) + " " + std::to_string(dX) + " " + std::to_string(dY), m);
  }
  void HandleDoubleClick(int, int, const IMouseMod* m) override { Log("double", m); }
  void HandleWheel(int, int, const IMouseMod* m, int steps) override {
    Log("wheel " + std::to_string(steps), m);
  }
  void HandleMouseOver(int, int, const IMouseMod* m) override { Log("over", m); }
  void TakeEnteredText(const char* text) override { mLog->push_back(std::string("text ") + text); }

  std::function<void()> mOnPress;

 private:
  void Log(const std::string& what, const IMouseMod* m) {
    const bool held = Graphics() && Graphics()->mButtonHeld;
    mLog->push_back(what + " " + Bits(*m) + (held ? " held" : ""));
  }
  std::vector<std::string>* mLog;
};

// A stand-in instance made of the kit's test plug-in and the bridge, with four logging controls:
// (200,0)-(300,100) only logs; a press on (100,100)-(200,200) runs mMenu; one on
// (300,300)-(400,400) opens a text prompt and then asks to open an address; one on (0,0)-(50,50)
// opens the value prompt of the integer Link parameter it is bound to.
class KitInstance : public HostedInstance {
 public:
  explicit KitInstance(std::vector<std::string>* log) : mEditor(MakeEditor(&mPlug)), mLog(log) {
    IGraphics* g = mPlug.GetGUI();
    g->AddBackdropPanel(IColor(255, 10, 20, 30));
    g->mTrackMouseOver = true;
    g->AddControl(new LoggingControl(&mPlug, IRECT(200, 0, 300, 100), log));
    mSub.AddTextItem("21");
    mSub.AddTextItem("22");
    mMenu.AddTextItem("Off", -1, IPopupMenuItem::ItemChecked);
    mMenu.AddTextItem("", -1, IPopupMenuItem::ItemSeparator);
    mMenu.AddSubmenuItem("21-40", &mSub);
    mMenu.AddTextItem("Info", -1, IPopupMenuItem::ItemHeading);
    auto* menuControl = new LoggingControl(&mPlug, IRECT(100, 100, 200, 200), log);
    menuControl->mOnPress = [this, g] {
      const IPopupMenu* picked = g->RunPopupMenu(&mMenu, IRECT(100, 100, 200, 200));
      mLog->push_back(!picked
                          ? "picked nothing"
                          : std::string("picked ") + picked->ItemAt(picked->mPickedIndex)->Text());
    };
    g->AddControl(menuControl);
    auto* promptControl = new LoggingControl(&mPlug, IRECT(300, 300, 400, 400), log);
    promptControl->mPromptOff = false;
    promptControl->mOnPress = [this, promptControl, g] {
      promptControl->OpenPrompt();
      mLog->push_back(g->OpenUrlOrPath("https://example.invalid/") ? "opened" : "not opened");
    };
    g->AddControl(promptControl);
    auto* linkControl = new LoggingControl(&mPlug, IRECT(0, 0, 50, 50), log, kTestLink);
    linkControl->mPromptOff = false;
    linkControl->mOnPress = [linkControl] { linkControl->OpenPrompt(); };
    g->AddControl(linkControl);
  }

  void SetUp(int, int, int, double) override {}
  void Render(const float* const*, float* const*, int) override {}
  bool SetControl(int, double) override { return false; }
  void SetBypass(bool) override {}
  void SendAction(int, const HostedMouseMods&) override {}
  Levels ReadLevels() override { return {}; }
  int NumParams() const override { return mPlug.NumParams(); }
  std::string ParamName(int i) const override { return mPlug.ParamAt(i)->Name(); }
  double ParamValue(int i) const override { return mPlug.ParamAt(i)->Value(); }
  std::string ParamHostText(int) const override { return ""; }

  bool EditorSize(int* w, int* h) const override { return mEditor.Size(w, h); }
  void MouseOver(int x, int y, const HostedMouseMods& m) override { mEditor.MouseOver(x, y, m); }
  void MouseDown(int x, int y, const HostedMouseMods& m) override { mEditor.MouseDown(x, y, m); }
  void MouseDrag(int x, int y, int dX, int dY, const HostedMouseMods& m) override {
    mEditor.MouseDrag(x, y, dX, dY, m);
  }
  void MouseUp(int x, int y, const HostedMouseMods& m) override { mEditor.MouseUp(x, y, m); }
  void MouseDoubleClick(int x, int y, const HostedMouseMods& m) override {
    mEditor.MouseDoubleClick(x, y, m);
  }
  void MouseWheel(int x, int y, int steps, const HostedMouseMods& m) override {
    mEditor.MouseWheel(x, y, steps, m);
  }
  void TickEditor() override { mEditor.Tick(); }
  bool EditorPng(std::vector<unsigned char>* png) override { return mEditor.Png(png); }
  std::string EditorTooltip() const override { return mEditor.Tooltip(); }
  void SetEditorDelegate(HostedEditorDelegate* d) override { mEditor.SetDelegate(d); }

  TestPlug mPlug;  // owns the graphics context, made before the bridge that reaches it
  HostedEditor mEditor;
  IPopupMenu mMenu, mSub;

 private:
  std::vector<std::string>* mLog;
};

// Keeps the instances it made until it goes, so a test can look at them after the session.
class KitBundle : public HostedBundle {
 public:
  HostedInstance* CreateInstance() override {
    mInstances.push_back(std::make_unique<KitInstance>(&mLog));
    return mInstances.back().get();
  }
  void DestroyInstance(HostedInstance* instance) override { instance->SetEditorDelegate(nullptr); }
  bool LinkCounts(int, int*, int*) const override { return false; }
  int NumLinkChannels() const override { return 0; }
  HostedIdentity Identity() const override {
    HostedIdentity identity;
    identity.configurations = {{1, 1}, {2, 2}};
    identity.parameters = {"Drive", "Link", "Mode", "Level"};
    identity.editorWidth = 424;
    identity.editorHeight = 610;
    return identity;
  }

  std::vector<std::string> mLog;
  std::vector<std::unique_ptr<KitInstance>> mInstances;
};

const std::string kOne = "track A stereo\ninsert A mevox P\n";

TEST(HostEditorKit, ControlsSeeTheButtonsKeysAndHeldFlagOfEachEvent) {
  struct Case {
    const char* line;
    std::vector<std::string> log;
  } cases[] = {
      // The pointer move carries the keys but no button.
      {"click P 250 50 shift", {"over S", "press LS held", "release LS"}},
      {"click P 250 50 right", {"over ", "press R held", "release R"}},
      {"click P 250 50 cmd alt", {"over RO", "press LRO held", "release LRO"}},
      // The double click keeps the flag its first release cleared.
      {"dblclick P 250 50", {"over ", "press L held", "release L", "double L", "release L"}},
      {"drag P 250 50 -2 ctrl",
       {"over C", "press LC held", "drag 49 0 -1 LC held", "drag 48 0 -1 LC held", "release LC"}},
      {"wheel P 299 99 -4 cmd", {"over R", "wheel -4 RW"}},
      // The menu's closing mouse up releases the control, so the script's release finds none.
      {"click P 150 150 shift", {"over S", "press LS held", "release ", "picked nothing"}},
  };
  for (const Case& c : cases) {
    KitBundle bundle;
    const SessionResult r = RunSession(kOne + c.line + "\n", &bundle);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(bundle.mLog, c.log) << c.line;
  }
}

TEST(HostEditorKit, MenusArePickedAndPromptsConfirmedThroughTheKit) {
  KitBundle bundle;
  const SessionResult r = RunSession(kOne +
                                         "answer menu 2/1\nclick P 150 150\n"
                                         "answer menu 3\nclick P 150 150\n"
                                         "answer prompt \"hello there\"\nclick P 350 350\n"
                                         "click P 350 350\n"
                                         "answer prompt 12x\nclick P 10 10\n",
                                     &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::string> answered;
  for (const std::string& e : bundle.mLog)
    if (e.rfind("picked", 0) == 0 || e.rfind("text", 0) == 0 ||
        e.find("opened") != std::string::npos)
      answered.push_back(e);
  // The field keeps its 7 characters; the unanswered second prompt is cancelled; the host opens
  // no address.
  EXPECT_EQ(answered, (std::vector<std::string>{"picked 22", "picked Info", "text hello t",
                                                "not opened", "not opened"}));
  // The integer entry lets through what an integer field takes.
  EXPECT_EQ(bundle.mInstances[0]->mPlug.ParamAt(kTestLink)->Value(), 12.0);

  const std::vector<HostedMenuItem> items = HostedMenuItems(bundle.mInstances[0]->mMenu);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].flags, kHostedItemChecked);
  EXPECT_EQ(items[1].flags, kHostedItemSeparator);
  EXPECT_TRUE(items[2].opensSubmenu);
  ASSERT_EQ(items[2].submenu.size(), 2u);
  EXPECT_EQ(items[2].submenu[1].text, "22");
  EXPECT_EQ(items[3].flags, kHostedItemHeading);
  EXPECT_FALSE(items[3].opensSubmenu);

  // A pick the kit would refuse stops the run at the answer.
  KitBundle other;
  EXPECT_EQ(RunSession(kOne + "answer menu 1\nclick P 150 150\n", &other).error,
            "3: answer menu 1: item 1 is a separator");
}

TEST(HostEditorKit, ANullDelegateGivesTheKitsOwnAnswersBack) {
  std::vector<std::string> log;
  KitInstance instance(&log);
  IGraphics* g = instance.mPlug.GetGUI();
  EditorAnswers answers;
  instance.SetEditorDelegate(&answers);
  answers.QueueMenu(1, "menu 0", {0});
  EXPECT_EQ(g->RunPopupMenu(&instance.mMenu, IRECT()), &instance.mMenu);
  EXPECT_EQ(instance.mMenu.mPickedIndex, 0);
  instance.SetEditorDelegate(nullptr);
  EXPECT_FALSE(g->mPopupResponder);
  EXPECT_FALSE(g->mTextEntryResponder);
  EXPECT_FALSE(g->mOpenUrlResponder);
}

TEST(HostEditorKit, PicturesAreWholeAndNeverHalfWritten) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  KitBundle bundle;
  const SessionResult r = RunSession(kOne + "tick\neditor P " + dir + "p.png\n", &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  // A folder that is not there is found before anything is painted or written.
  KitBundle other;
  EXPECT_EQ(RunSession(kOne + "tick\neditor P " + dir + "q.png\neditor P " + dir + "none/p.png\n",
                       &other)
                .error,
            "5: cannot write " + dir + "none/p.png: No such file or directory");
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"p.png"}));
  cairo_surface_t* picture = cairo_image_surface_create_from_png((dir + "p.png").c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(picture), 424);
  EXPECT_EQ(cairo_image_surface_get_height(picture), 610);
  // The backdrop's colour, opaque.
  uint32_t pixel = 0;
  std::memcpy(&pixel, cairo_image_surface_get_data(picture), 4);
  EXPECT_EQ(pixel, 0xff0a141eu);
  cairo_surface_destroy(picture);
}

// The real bundle's editor takes the commands; a click on the bare background opens no menu.
TEST(HostEditorBundle, TheRealEditorTakesTheCommandsAndPaints) {
  const TestFolder folder;
  const std::string& dir = folder.Path();
  const std::string head =
      "track A stereo\nsignal A noise -20\ninsert A mevox S\ninsert A mevox R\n";
  RunResult r = RunHost(head +
                        "click S 200 10 shift\ndblclick R 200 300 alt\ndrag R 100 100 -20 ctrl\n"
                        "wheel S 50 50 3 cmd\ntick\nrender 0.5 s\nprint R tooltip\n"
                        "editor S " +
                        dir + "s.png\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"s.png"}));
  cairo_surface_t* picture = cairo_image_surface_create_from_png((dir + "s.png").c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(picture), 424);
  EXPECT_EQ(cairo_image_surface_get_height(picture), 610);
  cairo_surface_destroy(picture);

  r = RunHost(head + "answer menu 0\nclick S 200 10\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "5: unused answer menu 0: nothing opened a menu by the end of line 6\n");
  r = RunHost(head + "editor R " + dir + "none/r.png\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "5: cannot write " + dir + "none/r.png: No such file or directory\n");
}

}  // namespace
