// What a script reads of the plug-ins: parameters, levels, displays, controls, the tooltip,
// the link table, the bundle's identity and the About box.
#include <cstdio>
#include <cstring>

#include "host/session.h"

namespace {

// dB with two decimals; a value that rounds to zero reads "0.00", never "-0.00".
std::string FixedDb(double db) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", db);
  // A level of -0.004 formats as "-0.00" and comes back as "0.00", while -0.006 formats as "-0.01"
  // and keeps its sign.
  if (std::strcmp(text, "-0.00") == 0) return "0.00";
  return text;
}

// Where the help menu lies in the plug-in's editor, and its "About ..." item.
constexpr int kHelpMenuX = 10;
constexpr int kHelpMenuY = 10;
constexpr int kAboutItem = 2;

}  // namespace

// Works in two passes: with run false only the form of the line is checked, with run true it is
// checked again and then carried out. Each accepted form sets one flag, and the chain at the end
// picks the printer from them. A refusal goes through LineError or Usage, which leaves its message
// in *error.
bool Session::CmdPrint(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  // These two forms leave here, so they need no flag below; without this branch they would end in
  // the usage refusal.
  if (w.size() == 3 && (w[2].text == "identity" || w[2].text == "about"))
    return CmdPrintPlugin(line, run, error);
  const bool table = w.size() == 2 && w[1].text == "table";
  const bool params = w.size() == 3 && w[2].text == "params";
  const bool param = w.size() == 4 && w[2].text == "param";
  const bool levels = w.size() == 3 && w[2].text == "levels";
  const bool tooltip = w.size() == 3 && w[2].text == "tooltip";
  const bool displays = w.size() == 3 && w[2].text == "displays";
  const bool controls = w.size() == 3 && w[2].text == "controls";
  // Must come before the usage check, which would refuse a line of this length without saying why.
  // "print eq param Low Gain" has five words, so words 3 to 4 are shown quoted as one name.
  if (w.size() > 4 && w[2].text == "param" && !w[3].quoted)
    return LineError(line.number, QuoteNameHint(line, 3, w.size() - 1), error);
  if (!table && !params && !param && !levels && !tooltip && !displays && !controls)
    return Usage(line, error);
  // Names are looked up only past this point, since the tracks and inserts they refer to are made
  // by earlier lines of the run.
  if (!run) return true;
  if (table) {
    for (int c = 0; c < mBundle->NumLinkChannels(); ++c) {
      int senders = 0, receivers = 0;
      // A channel with neither senders nor receivers is left out, so the first column can skip
      // numbers and is the real channel index, not a row count.
      if (mBundle->LinkCounts(c, &senders, &receivers) && (senders != 0 || receivers != 0))
        mOut << c << '\t' << senders << '\t' << receivers << '\n';
    }
    return true;
  }
  std::string message;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  if (!plugin) return LineError(line.number, message, error);
  if (params) {
    for (int i = 0; i < plugin->NumParams(); ++i) PrintParam(plugin, i);
  } else if (levels) {
    PrintLevels(plugin);
  } else if (tooltip) {
    mOut << plugin->EditorTooltip() << '\n';
  } else if (displays) {
    const std::vector<HostedInstance::Display> list = plugin->EditorDisplays();
    for (size_t i = 0; i < list.size(); ++i)
      mOut << i << '\t' << list[i].text << '\t' << (list[i].red ? "red" : "grey") << '\n';
  } else if (controls) {
    const std::vector<HostedInstance::Control> list = plugin->EditorControls();
    for (size_t i = 0; i < list.size(); ++i) {
      const HostedInstance::Control& c = list[i];
      // ShortestDecimal gives a value that reads back to the same double, so a script can compare
      // printed values exactly.
      mOut << i << '\t' << c.className << '\t' << c.left << ',' << c.top << ',' << c.right << ','
           << c.bottom << '\t' << (c.hidden ? "hidden" : "shown") << '\t'
           << (c.dimmed ? "dimmed" : "active") << '\t' << ShortestDecimal(c.value) << '\n';
    }
  } else {
    const int index = FindParam(plugin, w[3], &message);
    // A negative index means FindParam has already put its reason in message; index 0 is a valid
    // parameter.
    if (index < 0) return LineError(line.number, message, error);
    PrintParam(plugin, index);
  }
  return true;
}

// Reached from CmdPrint once it has seen three words ending in "identity" or "about". That is why
// w[2] is read without a size check and why whatever is not "identity" is taken as "about".
bool Session::CmdPrintPlugin(const ScriptLine& line, bool run, std::string* error) {
  if (!run) return true;
  const auto& w = line.words;
  std::string message;
  if (w[2].text == "identity") {
    // The identity is the bundle's and does not depend on the instance, but the name must still
    // belong to a plug-in, so a misspelt one is refused.
    if (!FindPlugin(w[1].text, &message)) return LineError(line.number, message, error);
    const HostedIdentity id = mBundle->Identity();
    mOut << "name\t" << id.name << "\nshort name\t" << id.shortName << "\nmaker\t" << id.maker
         << "\nmaker code\t" << id.makerCode << "\nplug-in code\t" << id.pluginCode << "\nversion\t"
         << id.version << "\nchannels\t" << id.channels << "\ncategory\t" << id.category << '\n';
    return true;
  }
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) return LineError(line.number, message, error);
  // A plain click on the help menu, "About ...", and the alert read and dismissed.
  mAnswers.BeginLook({kAboutItem});
  const HostedMouseMods plain;
  // The whole gesture has to fall between BeginLook and EndLook, because mAnswers gathers the
  // alert's text only as the editor responds to these calls.
  plugin->MouseOver(kHelpMenuX, kHelpMenuY, plain);
  plugin->MouseDown(kHelpMenuX, kHelpMenuY, plain);
  plugin->MouseUp(kHelpMenuX, kHelpMenuY, plain);
  const std::optional<std::string> about = mAnswers.EndLook();
  if (!about)
    return LineError(
        line.number,
        "the editor of '" + Echo(w[1].text) + "' showed no About box from its help menu", error);
  // Written as received, with no line end added here.
  mOut << *about;
  return true;
}

void Session::PrintParam(HostedInstance* plugin, int index) {
  mOut << index << '\t' << plugin->ParamName(index) << '\t'
       << ShortestDecimal(plugin->ParamValue(index)) << '\t' << plugin->ParamHostText(index)
       << '\n';
}

// One line of four columns: the three dB values with two decimals, then the latency as a whole
// number. The strings from FixedDb are temporaries that live until the snprintf call ends, so
// their c_str() pointers hold for that call only.
void Session::PrintLevels(HostedInstance* plugin) {
  const HostedInstance::Levels levels = plugin->ReadLevels();
  char text[128];
  std::snprintf(text, sizeof text, "%s\t%s\t%s\t%d\n", FixedDb(levels.preDb).c_str(),
                FixedDb(levels.postDb).c_str(), FixedDb(levels.gainDiffDb).c_str(), levels.latency);
  mOut << text;
}
