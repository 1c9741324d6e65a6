// Saved sessions, the plug-in's identity and its About box, as the session host reaches them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/help_menu.h"
#include "engine/parameters.h"
#include "kit/igraphics.h"
#include "kit/module/hosted_editor.h"
#include "support/session_runner.h"
#include "support/test_host.h"

namespace {

// Binary mode keeps every byte, which the comparisons of saved files rely on. A file that cannot
// be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream replaces any earlier content and closes at the end of the statement, so the
// file is complete before a host loads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(HostState, PrintsThePluginsIdentity) {
  const RunResult r = RunHost("track A stereo\ninsert A mevox P\nprint P identity\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "name\tMevox\nshort name\tMevx\nmaker\tHarvenlode\nmaker code\tHVLD\n"
            "plug-in code\tHVL7\nversion\t1.9.0\nchannels\t1-1 2-2\ncategory\tSoundField\n");
}

// A bundle like the stand-in that declares only the stereo configuration.
class StereoOnlyBundle : public FakeBundle {
 public:
  HostedIdentity Identity() const override {
    // Everything but the channel configurations comes from the base, so a refusal can only be due
    // to those.
    HostedIdentity identity = FakeBundle::Identity();
    identity.configurations = {{2, 2}};
    return identity;
  }
};

TEST(HostState, RefusesAnInsertOnATrackThePluginDoesNotDeclare) {
  StereoOnlyBundle bundle;
  const SessionResult r = RunSession("track M mono\ninsert M mevox P\n", &bundle);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "2: the plug-in declares no 1-1 channel configuration (it declares 2-2)");
  // The configuration is checked before any instance is made, so a refused insert leaves nothing
  // to clean up.
  EXPECT_EQ(bundle.mCreated, 0);
  // A second bundle shows that the same declaration does accept a stereo track.
  StereoOnlyBundle stereo;
  EXPECT_TRUE(RunSession("track S stereo\ninsert S mevox P\n", &stereo).ok);
}

// Covers what a save has to keep: a track name with a space, stereo and mono tracks, all three
// insert kinds, named and unnamed inserts, and parameters set by plain and quoted names. Rate and
// block size differ from the defaults, so a load that ignored them would show.
const std::string kBuild =
    "rate 44100\nblock 256\n"
    "track \"Lead Vox\" stereo\ninsert \"Lead Vox\" mevox S\ninsert \"Lead Vox\" gain -3.5\n"
    "insert \"Lead Vox\" delay 120 D\ninsert \"Lead Vox\" mevox R\n"
    "track Mono mono\ninsert Mono mevox M\n"
    "set S RefLevel -12.3\nset R \"Match Mode\" 0\nset R GainDiff_store 4.7\nset M DriveFX 2.2\n";

// Run after the save and again after the load, so the two listings can be compared as text.
const std::string kPrint = "print S params\nprint R params\nprint M params\n";

TEST(HostState, ASavedSessionLoadsInAFreshRunAsSavedAndRendersTheSame) {
  const TestFolder dir;
  const std::string folder = dir.Path();
  const std::string saved = folder + "session.mxs";
  const RunResult first = RunHost(kBuild + "save \"" + saved + "\"\n" + kPrint);
  ASSERT_EQ(first.status, 0) << first.err;
  // rfind with position 0 can match only at the very start, so this tests the file's opening lines
  // and their order.
  EXPECT_EQ(ReadText(saved).rfind("mevox-session\t1\nrate\t44100\nblock\t256\ntrack\tLead Vox\tstereo\n", 0), 0u);
  // The save must leave no other file, such as a temporary one, beside the session.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"session.mxs"});

  // Changing one parameter between the two compares proves that compare reads the live values: the
  // first answers equal, the second different.
  const RunResult loaded = RunHost("load \"" + saved + "\"\n" + kPrint +
                                   "compare S \"" + saved + "\"\nset S RefLevel -20\n"
                                   "compare S \"" + saved + "\"\n");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, first.out + "equal\ndifferent\n");

  // Two fresh runs of the same saved session, sample for sample.
  std::vector<WavData> renders;
  for (int run = 0; run < 2; ++run) {
    const std::string wav = folder + "out" + std::to_string(run) + ".wav";
    // Signal and output are given anew after each load because a saved session holds neither.
    const RunResult r = RunHost("load \"" + saved + "\"\nsignal \"Lead Vox\" noise -20\n"
                                "output \"Lead Vox\" \"" + wav + "\"\nrender 2 s\n");
    ASSERT_EQ(r.status, 0) << r.err;
    renders.push_back(ReadWav(wav));
  }
  ASSERT_TRUE(renders[0].read);
  EXPECT_EQ(renders[0].rate, 44100);
  // Two seconds at the saved 44100 Hz make 88200 frames; the default rate of 48000 would make
  // 96000.
  EXPECT_EQ(renders[0].Frames(), 88200u);
  EXPECT_EQ(renders[0].samples, renders[1].samples);
}

// Automation leaves a reset switch at 1; loading the session must not press it again.
TEST(HostState, ALoadedSessionPressesNoSwitchAndComparesEqual) {
  const TestFolder dir;
  const std::string saved = dir.Path() + "switch.mxs";
  // GainDiff_store is set after the reset switch, so the saved state holds the switch at 1 beside
  // a stored 4.7. A load that pressed the switch could overwrite that value, which the print and
  // the compare would both reveal.
  const RunResult r = RunHost(
      "track A stereo\ninsert A mevox S\ninsert A mevox R\nset R \"Match Mode\" 0\n"
      "set R ResetGainDiff 1\nset R GainDiff_store 4.7\nsave \"" + saved + "\"\n"
      "load \"" + saved + "\"\nprint R param 11\ncompare R \"" + saved + "\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "11\tGainDiff_store\t4.7\t4.7\nequal\n");
}

TEST(HostState, ADamagedOrForeignFileIsRefusedAndChangesNothing) {
  const TestFolder dir;
  const std::string folder = dir.Path();
  const std::string saved = folder + "good.mxs";
  const std::string build = "track A stereo\ninsert A gain 6 G\ninsert A delay 3\n";
  ASSERT_TRUE(RunSession(build + "save \"" + saved + "\"\n").ok);
  const std::string good = ReadText(saved);
  std::string damaged = good;
  // The value sits 7 characters into the match: four for gain, a tab, G and a tab. Turning 6 into
  // 7 leaves a well-formed gain, so nothing but the checksum can catch the change.
  damaged[damaged.find("gain\tG\t6")+7] = '7';
  // Cutting the file in half loses the checksum line at its end. The foreign text has no checksum
  // either, yet must be reported as another kind of file, so the header is judged first.
  const struct {
    std::string name, text, error;
  } kCases[] = {
      {"damaged.mxs", damaged, "the saved session is damaged: its checksum does not match"},
      {"cut.mxs", good.substr(0, good.size() / 2), "the saved session is damaged: it has no checksum"},
      {"foreign.mxs", "RIFF....WAVE", "not a saved session of this host"},
  };
  for (const auto& c : kCases) {
    const std::string path = folder + c.name;
    WriteText(path, c.text);
    FakeBundle bundle;
    const SessionResult r =
        RunSession("track B mono\ninsert B mevox P\nload \"" + path + "\"\n", &bundle);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, "3: " + path + ": " + c.error);
    // A load that made instances before checking the file would raise this count.
    EXPECT_EQ(bundle.mCreated, 1);  // the session's own instance only
  }
  // The good one loads, unnamed built-in inserts included.
  EXPECT_TRUE(RunSession("load \"" + saved + "\"\nsave \"" + folder + "again.mxs\"\n").ok);
  // Saving what was just loaded must give the same bytes, so nothing is lost or rewritten on the
  // way.
  EXPECT_EQ(ReadText(folder + "again.mxs"), good);
}

// text closed by its own checksum line, as a save ends a file.
std::string Sealed(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
  for (const char c : text) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed, and
    // would flip the upper bits of the hash as well.
    hash ^= static_cast<unsigned char>(c);
    // The product wraps modulo 2^64, as the hash requires; unsigned overflow is well defined.
    hash *= 1099511628211ull;
  }
  char line[40];
  // The hash is padded to 16 hex digits, so the line always has 26 characters and fits the buffer
  // with its terminator.
  std::snprintf(line, sizeof line, "checksum\t%016llx\n", static_cast<unsigned long long>(hash));
  return text + line;
}

// A file whose checksum holds is still refused when it holds a record no save writes: a script
// cannot give a name a line feed or a double quote, and a save writes the version, rate and
// block size in one form only. Names with what a script can give (tabs, backslashes, carriage
// returns, '#') go and come back.
TEST(HostState, ARecordNoScriptCanMakeIsRefused) {
  const TestFolder dir;
  const std::string path = dir.Path() + "made.mxs";
  const std::string head = "rate\t48000\nblock\t512\n";
  // In the names, \\n puts a backslash and an n in the file, the written form of a line feed,
  // whereas \r puts in a raw carriage return. The raw one is refused even though a script can give
  // that character, because a save writes it in another form. Numbers are held to one spelling:
  // 0512 and 44100.50 are refused although their values are in range.
  const struct {
    std::string text, error;
  } kCases[] = {
      {"mevox-session\t1.0\n" + head, "the saved session has version 1.0; this host reads version 1"},
      {"mevox-session\t01\n" + head, "the saved session has version 01; this host reads version 1"},
      {"mevox-session\t1\n" + head + "track\ta\\nb\tmono\n",
       "saved session line 4: a track name no script can give"},
      {"mevox-session\t1\n" + head + "track\ta\"b\tmono\n",
       "saved session line 4: a track name no script can give"},
      {"mevox-session\t1\n" + head + "track\ta\rb\tmono\n",
       "saved session line 4: a track name no script can give"},
      {"mevox-session\t1\n" + head + "track\tT\tmono\ninsert\tgain\tx\\ny\t6\n",
       "saved session line 5: an insert name no script can give"},
      {"mevox-session\t1\n" + head + "track\tT\tmono\ninsert\tdelay\t\"\t6\n",
       "saved session line 5: an insert name no script can give"},
      // Each refused field named, with what it takes.
      {"mevox-session\t1\nrate\t48000.0\nblock\t512\n",
       "saved session line 2: rate '48000.0' is not a whole number as a save writes it"},
      {"mevox-session\t1\nrate\t44100.50\nblock\t512\n",
       "saved session line 2: rate '44100.50' is not the shortest decimal ('44100.5') as a save "
       "writes it"},
      {"mevox-session\t1\nrate\t48000\nblock\t0512\n",
       "saved session line 3: block '0512' is not a whole number from 1 to 65536 as a save writes "
       "it"},
      {"mevox-session\t1\n" + head + "track\tT\tmono\ninsert\tgain\tG\t1\ninsert\tdelay\tG\t6\n",
       "saved session line 6: the name 'G' is taken by an earlier insert"},
      {"mevox-session\t1\n" + head + "track\tT\tmono\ninsert\tgain\tG\t145\n",
       "saved session line 5: gain '145' is not a number of dB from -144 to 144"},
      {"mevox-session\t1\n" + head + "track\tT\tmono\ninsert\treverb\tG\t1\n",
       "saved session line 5: insert kind 'reverb' is not mevox, gain or delay"},
      {"mevox-session\t1\n" + head + "insert\tgain\tG\t1\n",
       "saved session line 4: an insert before the first track"},
      {"mevox-session\t1\n" + head + "track\tT\n",
       "saved session line 4: a track line of 2 fields, which a save does not write"},
      {"mevox-session\t1\n" + head + "signal\tT\tnoise\n",
       "saved session line 4: 'signal' is not a line of a saved session"},
      {"mevox-session\t1\r\nrate\t48000\r\nblock\t512\r\n",
       "the saved session's lines end in CR LF; a save ends them in LF alone"},
  };
  for (const auto& c : kCases) {
    WriteText(path, Sealed(c.text));
    // The leading 1 is the script's line; the line number inside the message counts lines of the
    // saved file. The whole message must match here.
    EXPECT_EQ(RunSession("load \"" + path + "\"\n").error, "1: " + path + ": " + c.error)
        << c.text;
  }
  // The bare header loads even without a track, so the refusals above come from what each case
  // changed or added.
  WriteText(path, Sealed("mevox-session\t1\n" + head));
  EXPECT_TRUE(RunSession("load \"" + path + "\"\n").ok);

  // The names hold the characters that could upset a file of tab-separated lines. The outer double
  // quotes belong to the script and are not part of the name.
  const std::string track = "\"a\tb\\c\rd#e\"", insert = "\"x\ty\"";
  ASSERT_TRUE(RunSession("track " + track + " mono\ninsert " + track + " gain 1.50 " + insert +
                         "\nsave \"" + path + "\"\n")
                  .ok);
  // Bypass and signal find the insert and the track by their reloaded names, so both must have
  // come back exactly. The second save still equals the first, which also shows that neither
  // setting is stored.
  const SessionResult r = RunSession("load \"" + path + "\"\nbypass " + insert + " on\nsignal " +
                                     track + " silence\nsave \"" + path + ".again\"\n");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadText(path + ".again"), ReadText(path));
}

// A real instance behind the editor bridge, with a graphics context of the test's own that
// holds the help menu where the layout puts it.
class AboutInstance : public FakeInstance {
 public:
  // Members are initialised in the order they are declared: the graphics needs mPlug and the
  // bridge needs the graphics, so mPlug, mGraphics and mEditor must stay in that order.
  AboutInstance(FakeBundle* bundle, int index)
      : FakeInstance(bundle, index),
        mPlug(MakeInstance(512, 2, 48000.0)),
        mGraphics(std::make_unique<IGraphicsMac>(mPlug.get(), 424, 610, 0)),
        mEditor(mGraphics.get()) {
    mGraphics->AddControl(MakeEditorHelpMenu(mPlug.get(), kToggleTooltips));
  }
  // Deletes the graphics ahead of the other members, while mPlug, which it was built on, still
  // exists. Member order alone would destroy mEditor first.
  ~AboutInstance() override { mGraphics.reset(); }
  // Mouse calls and the delegate go to the real bridge instead of the fake's handling, so a
  // script's click reaches the help menu.
  void MouseOver(int x, int y, const HostedMouseMods& m) override { mEditor.MouseOver(x, y, m); }
  void MouseDown(int x, int y, const HostedMouseMods& m) override { mEditor.MouseDown(x, y, m); }
  void MouseUp(int x, int y, const HostedMouseMods& m) override { mEditor.MouseUp(x, y, m); }
  void SetEditorDelegate(HostedEditorDelegate* d) override { mEditor.SetDelegate(d); }

  // The two pointers own their objects; mEditor was given only a raw pointer to the graphics.
  MevoxPtr mPlug;
  std::unique_ptr<IGraphicsMac> mGraphics;
  HostedEditor mEditor;
};

class AboutBundle : public FakeBundle {
 public:
  HostedInstance* CreateInstance() override {
    // The index is the count before this instance, so the first gets 0, and mCreated keeps
    // counting as in the base bundle.
    mLive.push_back(new AboutInstance(this, mCreated++));
    return mLive.back();
  }
};

TEST(HostState, PrintAboutReadsTheAboutBoxAndAnswerAlertDismissesOne) {
  AboutBundle bundle;
  // Answers are queued ahead of the click that uses them. The alert answer must be used by the
  // click with menu choice 2, since one left over would fail the session.
  const SessionResult r = RunSession(
      "track A stereo\ninsert A mevox P\nprint P about\n"
      "answer menu 2\nanswer alert\nclick P 5 5\nanswer menu 4\nclick P 5 5\n", &bundle);
  ASSERT_TRUE(r.ok) << r.error;
  // The pointer size of the test build selects the architecture named on the box's format line.
  const std::string arch = sizeof(void*) == 8 ? "x64" : "x32";
  // The build date comes from BuildDateText, so the expected text needs no edit when the build
  // changes.
  EXPECT_EQ(r.out, "Manufacturer: Harvenlode\nPlugin name: Mevox\nVersion: 1.9.0\nBuild date: " +
                       BuildDateText() + "\nFormat: RTAS " + arch +
                       "\nHost: ProTools\nChannels: 2-2 (2-2)\nPlugin delay: 0 smp\n"
                       "Sample Rate: 48000.00 Hz\n");

  AboutBundle unused;
  const SessionResult u = RunSession(
      "track A stereo\ninsert A mevox P\nanswer alert\nanswer menu 3\nclick P 5 5\n", &unused);
  EXPECT_FALSE(u.ok);
  EXPECT_EQ(u.error, "3: unused answer alert: nothing opened an alert by the end of line 5");

  // The plain fake has no real editor behind it, so print about must end in an error and not in
  // empty output.
  FakeBundle plain;  // an editor without a help menu
  const SessionResult none = RunSession("track A stereo\ninsert A mevox P\nprint P about\n", &plain);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "3: the editor of 'P' showed no About box from its help menu");
}

}  // namespace
