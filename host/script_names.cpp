#include "host/script_names.h"

#include "host/session_file.h"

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

void ScriptNames::Load(const std::string& path) {
  SavedSession saved;
  std::string message;
  const std::vector<WriteTarget> places = PlacesOf(path);
  bool readable = !places.empty();
  // A file an earlier line writes (under the name given or where its links lead) holds, when
  // the load runs, what the check cannot read yet.
  for (const WriteTarget& written : mWritten)
    for (const WriteTarget& place : places) readable = readable && !Collide(written, place);
  if (!readable || !ReadSessionFile(path, &saved, &message)) {
    mFollowed = false;
    return;
  }
  mTracks.clear();
  mInserts.clear();
  for (const SavedTrack& track : saved.tracks) {
    AddTrack(track.name);
    for (const SavedInsert& insert : track.inserts) AddInsert(insert.name, insert.kind == "mevox");
  }
}

bool ScriptNames::Check(const ScriptLine& line, std::string* error) {
  if (!mFollowed) return true;
  const auto& w = line.words;
  const std::string& command = w[0].text;
  WriteTarget target;
  if (command == "track") {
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
  } else if (command == "signal" || command == "output") {
    if (command == "output" && TargetOf(w[2].text, &target)) mWritten.push_back(target);
    return NeedTrack(line, error);
  } else if (command == "set" || command == "action" || command == "click" ||
             command == "dblclick" || command == "drag" || command == "wheel" ||
             command == "compare" || (command == "print" && w.size() >= 3)) {
    return NeedPlugin(line, error);
  } else if (command == "editor") {
    if (TargetOf(w[2].text, &target)) mWritten.push_back(target);
    return NeedPlugin(line, error);
  } else if (command == "save") {
    if (TargetOf(w[1].text, &target)) mWritten.push_back(target);
  } else if (command == "load") {
    Load(w[1].text);
  }
  return true;
}
