// The editor commands: actions, the pointer, answers to menus, prompts and alerts, the redraw
// tick and pictures of an editor, as a user at the desktop drives an editor.
#include <limits>

#include "host/files.h"
#include "host/limits.h"
#include "host/session.h"

namespace {

// The range is tested on the long long, before the cast, so limit itself must fit an int. With
// limit 10 it takes -10 to 10, and on failure *value keeps what it held.
bool ParseWhole(const ScriptWord& word, long long limit, int* value) {
  long long v = 0;
  if (!ParseInt(word.text, &v) || v < -limit || v > limit) return false;
  *value = static_cast<int>(v);
  return true;
}

// The modifier words after a command's numbers, each at most once.
bool ParseMouseMods(const std::vector<ScriptWord>& words, size_t first, HostedMouseMods* mods,
                    std::string* error) {
  struct Name {
    const char* word;
    bool HostedMouseMods::*flag;
  };
  // Pointers to members let one table both recognise a word and reach the flag it sets; a new
  // modifier needs an entry here and a place in the message below.
  static const Name kNames[] = {{"shift", &HostedMouseMods::shift},
                                {"ctrl", &HostedMouseMods::ctrl},
                                {"alt", &HostedMouseMods::alt},
                                {"cmd", &HostedMouseMods::cmd},
                                {"right", &HostedMouseMods::right}};
  for (size_t i = first; i < words.size(); ++i) {
    const Name* found = nullptr;
    for (const Name& name : kNames)
      if (words[i].text == name.word) found = &name;
    if (!found) {
      *error = "unknown modifier '" + Echo(words[i].text) + "' (shift, ctrl, alt, cmd, right)";
      return false;
    }
    // The flag itself remembers that the word was seen, so mods must come in with every flag off.
    if (mods->*(found->flag)) {
      *error = "modifier '" + words[i].text + "' given twice";
      return false;
    }
    mods->*(found->flag) = true;
  }
  return true;
}

}  // namespace

bool Session::CmdAction(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  long long id = 0;
  // The size is tested first, as w[2] exists only from three words on. Negative ids are accepted;
  // the limits only make sure that the cast to int below keeps the value.
  if (w.size() < 3 || !ParseInt(w[2].text, &id) || id < std::numeric_limits<int>::min() ||
      id > std::numeric_limits<int>::max())
    return Usage(line, error);
  HostedMouseMods mods;
  std::string message;
  if (!ParseMouseMods(w, 3, &mods, &message)) return LineError(line.number, message, error);
  // Without run the line is only checked for its form. Whether the plug-in exists is asked when
  // the line runs.
  if (!run) return true;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  if (!plugin) return LineError(line.number, message, error);
  plugin->SendAction(static_cast<int>(id), mods);
  return true;
}

bool Session::CmdMouse(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string& command = w[0].text;
  // drag and wheel take one number more than click and dblclick.
  const size_t numbers = command == "drag" || command == "wheel" ? 3 : 2;
  // amount stays 0 for click and dblclick, so the drag loop below does nothing and the button is
  // released where it was pressed.
  int x = 0, y = 0, amount = 0;
  // Two words, the command and the editor's name, come before the numbers, so a drag needs at
  // least five. Negative coordinates pass here and are refused below, once the editor's size is
  // known.
  if (w.size() < 2 + numbers || !ParseWhole(w[2], kMaxCoordinate, &x) ||
      !ParseWhole(w[3], kMaxCoordinate, &y))
    return Usage(line, error);
  if (command == "drag" && !ParseWhole(w[4], kMaxDragPixels, &amount))
    return LineError(line.number,
                     "a drag is a whole number of pixels from -" + std::to_string(kMaxDragPixels) +
                         " to " + std::to_string(kMaxDragPixels),
                     error);
  // A turn of 0 steps is refused, while a drag of 0 pixels is accepted and sends the same calls as
  // a click.
  if (command == "wheel" && (!ParseWhole(w[4], kMaxWheelSteps, &amount) || amount == 0))
    return LineError(line.number,
                     "a wheel turn is a whole number of steps from -" +
                         std::to_string(kMaxWheelSteps) + " to " + std::to_string(kMaxWheelSteps) +
                         ", not 0",
                     error);
  HostedMouseMods mods;
  std::string message;
  // Modifiers start at word 4 for click and dblclick, and at word 5 for drag and wheel.
  if (!ParseMouseMods(w, 2 + numbers, &mods, &message))
    return LineError(line.number, message, error);
  if (!run) return true;
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) return LineError(line.number, message, error);
  // An editor 200 wide takes x from 0 to 199. Only the starting point is tested: y + amount may
  // lie outside, so a drag can leave the editor.
  if (x < 0 || y < 0 || x >= width || y >= height)
    return LineError(line.number, OutsideEditor(x, y, w[1].text, width, height), error);
  // The pointer first moves there, as it does on a desktop before a click or a turn.
  plugin->MouseOver(x, y, mods);
  // A wheel turn returns before any button is pressed.
  if (command == "wheel") {
    plugin->MouseWheel(x, y, amount, mods);
    return true;
  }
  plugin->MouseDown(x, y, mods);
  if (command == "dblclick") {
    // A desktop delivers a double click as a click, then the second press as a double click
    // and its release.
    plugin->MouseUp(x, y, mods);
    plugin->MouseDoubleClick(x, y, mods);
  }
  const int step = amount < 0 ? -1 : 1;
  // One call per pixel, each with the position reached and the step that led there. From y 20 with
  // amount -3 the editor gets y 19, 18 and 17, each with a step of -1, then the release at 17.
  // Testing for inequality lets the loop count either way.
  for (int moved = 0; moved != amount; moved += step)
    plugin->MouseDrag(x, y + moved + step, 0, step, mods);
  // Shared by click, drag and dblclick. For dblclick it is the second release, so the editor gets
  // down, up, double click, up.
  plugin->MouseUp(x, y + amount, mods);
  return true;
}

bool Session::CmdAnswer(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  std::vector<int> path;
  // The word counts are exact, so a prompt's text has to arrive as a single word of the script.
  const bool menu = w.size() == 3 && w[1].text == "menu";
  const bool prompt = w.size() == 3 && w[1].text == "prompt";
  const bool alert = w.size() == 2 && w[1].text == "alert";
  if (!menu && !prompt && !alert) return Usage(line, error);
  if (alert) {
    // Queued under the answer's own line number, so a later complaint points at this line and not
    // at the command that failed to use it.
    if (run) mAnswers.QueueAlert(line.number, WordsSaid(line, 1));
    return true;
  }
  // Parsed even without run, so a malformed answer is found while the script is only being
  // checked. Whether the item exists can be told only when a menu opens.
  if (menu && !ParseMenuAnswer(w[2].text, &path))
    return LineError(line.number,
                     "a menu answer is an item index I, I/J for item J of the submenu that "
                     "item I opens, or dismiss",
                     error);
  if (!run) return true;
  if (menu)
    mAnswers.QueueMenu(line.number, WordsSaid(line, 1), path);
  else
    mAnswers.QueuePrompt(line.number, WordsSaid(line, 1), w[2].text);
  return true;
}

bool Session::CmdTick(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 1) return Usage(line, error);
  if (run) TickEditors();
  return true;
}

bool Session::CmdEditor(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[2].text.empty()) return Usage(line, error);
  if (!run) return true;
  std::string message;
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) return LineError(line.number, message, error);
  const std::string inUse = InUse(w[2].text, nullptr);
  if (!inUse.empty()) return LineError(line.number, inUse, error);
  // Checked before the editor paints, so a refused line leaves its redraw state as it was.
  std::string why;
  if (!MayWriteFile(w[2].text, &why))
    return LineError(line.number, "cannot write " + Echo(w[2].text) + ": " + why, error);
  // The whole picture is in memory before a file is made, so an editor that gives none leaves an
  // earlier file at that path as it was.
  std::vector<unsigned char> png;
  if (!plugin->EditorPng(&png))
    return LineError(line.number,
                     "cannot write " + Echo(w[2].text) + ": the editor gave no picture", error);
  // The string takes its length from the range, so zero bytes in the picture are kept.
  // WriteWholeFile renames a finished partial file into place, so a failed write does not damage
  // an earlier picture.
  if (!WriteWholeFile(w[2].text, std::string(png.begin(), png.end()), &message))
    return LineError(line.number, message, error);
  return true;
}
