#include "host/script_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/session_file.h"
#include "host/track_signal.h"

ScriptNames::ScriptNames(const HostedIdentity& plugin, double rate)
    : mParameters(plugin.parameters),
      mEditorWidth(plugin.editorWidth),
      mEditorHeight(plugin.editorHeight),
      mRate(rate) {}

void ScriptNames::AddTrack(const std::string& name, bool playing, const std::string& outputPath) {
  TrackSeen& track = mTracks[name];
  track.order = mTracksMade++;
  track.otherRate = playing;
  track.output = outputPath;
}

void ScriptNames::AddInsert(const std::string& name, bool plugin) {
  // Unnamed built-in inserts cannot be addressed.
  if (!name.empty()) mInserts[name] = plugin;
}

bool ScriptNames::NeedTrack(const ScriptLine& line, std::string* error) const {
  const std::string& name = line.words[1].text;
  if (mTracks.count(name) != 0) return true;
  return LineError(line.number, UnknownName("track", name), error);
}

bool ScriptNames::NeedInsert(const ScriptLine& line, std::string* error) const {
  const std::string& name = line.words[1].text;
  if (mInserts.count(name) != 0) return true;
  return LineError(line.number, UnknownName("insert", name), error);
}

bool ScriptNames::NeedPlugin(const ScriptLine& line, std::string* error) const {
  const std::string& name = line.words[1].text;
  const auto it = mInserts.find(name);
  if (it == mInserts.end())
    return LineError(line.number, UnknownName("instance", name), error);
  if (!it->second)
    return LineError(line.number, NotAPlugin(name), error);
  return true;
}

bool ScriptNames::NeedParam(const ScriptLine& line, const ScriptWord& word,
                            std::string* error) const {
  std::string message;
  if (FindParam(mParameters, word, &message) >= 0) return true;
  return LineError(line.number, message, error);
}

bool ScriptNames::NeedEditor(const ScriptLine& line, bool point, std::string* error) const {
  const std::string& name = line.words[1].text;
  if (mEditorWidth <= 0 || mEditorHeight <= 0)
    return LineError(line.number, NoEditor(name), error);
  long long x = 0, y = 0;
  if (!point || !ParseInt(line.words[2].text, &x) || !ParseInt(line.words[3].text, &y) ||
      (x >= 0 && y >= 0 && x < mEditorWidth && y < mEditorHeight))
    return true;
  // The form check held both within the pointer's range, so they are ints.
  return LineError(line.number,
                   OutsideEditor(static_cast<int>(x), static_cast<int>(y), name, mEditorWidth,
                                 mEditorHeight),
                   error);
}

bool ScriptNames::WrittenEarlier(const std::string& path) const {
  // Under the name given or where its links lead.
  const std::vector<WriteTarget> places = PlacesOf(path);
  for (const WriteTarget& written : mWritten)
    for (const WriteTarget& place : places)
      if (Collide(written, place)) return true;
  return false;
}

bool ScriptNames::NeedFile(const ScriptLine& line, const std::string& path,
                           std::string* error) const {
  struct stat st;
  if (WrittenEarlier(path) || stat(path.c_str(), &st) == 0) return true;
  const int why = errno;
  // Only a file that is not there; whatever else keeps it from being read, its line says.
  if (why != ENOENT && why != ENOTDIR) return true;
  // As the line's open would say it.
  return LineError(line.number, "cannot read " + Echo(path) + ": " + std::strerror(why), error);
}

bool ScriptNames::Signal(const ScriptLine& line, std::string* error) {
  if (!NeedTrack(line, error)) return false;
  const auto& w = line.words;
  TrackSeen& track = mTracks[w[1].text];
  track.sineHz = 0.0;
  track.otherRate = false;
  if (w[2].text == "file") {
    track.otherRate = true;
    return NeedFile(line, w[3].text, error);
  }
  if (w[2].text != "sine") return true;
  double frequency = 0.0, level = 0.0;
  ParseDouble(w[3].text, &frequency);
  ParseDouble(w[4].text, &level);
  std::string message;
  if (!SineSignal(frequency, level, mRate).AcceptsRate(mRate, &message))
    return LineError(line.number, message, error);
  track.sineHz = frequency;
  return true;
}

bool ScriptNames::Rate(const ScriptLine& line, std::string* error) {
  double rate = mRate;
  ParseDouble(line.words[1].text, &rate);
  if (rate == mRate) return true;
  // The tracks in the order the run asks them, each as the run asks it.
  std::vector<const std::pair<const std::string, TrackSeen>*> tracks;
  for (const auto& entry : mTracks) tracks.push_back(&entry);
  std::sort(tracks.begin(), tracks.end(),
            [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
  for (const auto* entry : tracks) {
    const std::string& name = entry->first;
    const TrackSeen& track = entry->second;
    if (track.otherRate) break;
    std::string message;
    if (track.sineHz > 0.0 &&
        !SineSignal(track.sineHz, 0.0, rate).AcceptsRate(rate, &message))
      return LineError(line.number, "track '" + Echo(name) + "': " + message, error);
    if (!track.output.empty())
      return LineError(line.number,
                       Writing(name, track.output) + " at " + ShortestDecimal(mRate) + " Hz",
                       error);
  }
  mRate = rate;
  return true;
}

void ScriptNames::Load(const std::string& path) {
  SavedSession saved;
  std::string message;
  // A file an earlier line writes holds, when the load runs, what the check cannot read yet.
  if (PlacesOf(path).empty() || WrittenEarlier(path) ||
      !ReadSessionFile(path, &saved, &message)) {
    mFollowed = false;
    return;
  }
  mTracks.clear();
  mInserts.clear();
  for (const SavedTrack& track : saved.tracks) {
    AddTrack(track.name);
    for (const SavedInsert& insert : track.inserts) AddInsert(insert.name, insert.kind == "mevox");
  }
  mRate = saved.rate;
}

bool ScriptNames::Check(const ScriptLine& line, std::string* error) {
  if (!mFollowed) return true;
  const auto& w = line.words;
  const std::string& command = w[0].text;
  WriteTarget target;
  if (command == "rate") {
    return Rate(line, error);
  } else if (command == "track") {
    if (mTracks.count(w[1].text) != 0)
      return LineError(line.number, TakenName("track", w[1].text), error);
    AddTrack(w[1].text);
  } else if (command == "insert") {
    if (!NeedTrack(line, error)) return false;
    const bool plugin = w[2].text == "mevox";
    const std::string name = plugin ? w[3].text : w.size() == 5 ? w[4].text : "";
    if (mInserts.count(name) != 0)
      return LineError(line.number, TakenName("insert", name), error);
    AddInsert(name, plugin);
  } else if (command == "remove") {
    if (!NeedInsert(line, error)) return false;
    mInserts.erase(w[1].text);
  } else if (command == "bypass") {
    return NeedInsert(line, error);
  } else if (command == "signal") {
    return Signal(line, error);
  } else if (command == "output") {
    if (TargetOf(w[2].text, &target)) mWritten.push_back(target);
    if (!NeedTrack(line, error)) return false;
    mTracks[w[1].text].output = w[2].text;
  } else if (command == "set") {
    return NeedPlugin(line, error) && NeedParam(line, w[2], error);
  } else if (command == "print" && w.size() == 4) {
    return NeedPlugin(line, error) && NeedParam(line, w[3], error);
  } else if (command == "click" || command == "dblclick" || command == "drag" ||
             command == "wheel") {
    return NeedPlugin(line, error) && NeedEditor(line, true, error);
  } else if (command == "print" && w.size() == 3 && w[2].text == "about") {
    return NeedPlugin(line, error) && NeedEditor(line, false, error);
  } else if (command == "action" || (command == "print" && w.size() == 3)) {
    return NeedPlugin(line, error);
  } else if (command == "compare") {
    return NeedPlugin(line, error) && NeedFile(line, w[2].text, error);
  } else if (command == "editor") {
    if (TargetOf(w[2].text, &target)) mWritten.push_back(target);
    return NeedPlugin(line, error) && NeedEditor(line, false, error);
  } else if (command == "save") {
    if (TargetOf(w[1].text, &target)) mWritten.push_back(target);
  } else if (command == "load") {
    if (!NeedFile(line, w[1].text, error)) return false;
    Load(w[1].text);
  }
  return true;
}
