/*
 * Resolves the files a run depends on once, in the constructor, and keeps that list unchanged.
 * Check resolves a writing line's target at each call and looks for it among the kept places.
 */
#include "host/kept_files.h"

KeptFiles::KeptFiles(const std::vector<WriteTarget>& scriptPlaces,
                     const std::vector<ScriptLine>& lines) {
  if (!scriptPlaces.empty()) mKept.push_back({scriptPlaces, 0, ""});
  for (const ScriptLine& line : lines) {
    // Each line must hold at least one word, since w[0] is read unchecked.
    const auto& w = line.words;
    if (w[0].text == "load" && w.size() == 2)
      mKept.push_back({PlacesOf(w[1].text), line.number, "loads"});
    else if (w[0].text == "compare" && w.size() == 3)
      mKept.push_back({PlacesOf(w[2].text), line.number, "compares with"});
  }
}

bool KeptFiles::Check(const ScriptLine& line, std::string* error) const {
  const auto& w = line.words;
  const std::string& command = w[0].text;
  const bool save = command == "save" && w.size() == 2;
  // Other commands and other word counts pass without a look at their paths.
  if (!save && !((command == "output" || command == "editor") && w.size() == 3)) return true;
  const std::string& path = save ? w[1].text : w[2].text;
  WriteTarget target;
  // A folder that cannot be reached holds no kept file.
  if (!TargetOf(path, &target)) return true;
  for (const Kept& kept : mKept) {
    // A session file loaded or compared may be saved back.
    if (save && kept.line != 0) continue;
    for (const WriteTarget& place : kept.places)
      if (Collide(place, target))
        return LineError(line.number,
                         kept.line == 0 ? Echo(path) + " is the script being run"
                                        : "would replace " + Echo(path) + ", which line " +
                                              std::to_string(kept.line) + " " + kept.said,
                         error);
  }
  return true;
}
