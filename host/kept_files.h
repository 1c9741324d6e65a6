#pragma once
// The files a run must not replace, found before anything runs: the script being run (no
// writer replaces it), and every file a line loads or compares (no output or picture replaces
// it; a save may write a loaded session back).
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script.h"

class KeptFiles {
 public:
  // scriptPlaces: where the script being run lies (PlacesOf, taken in the folder its path was
  // given from); empty when the run has no script file.
  KeptFiles(const std::vector<WriteTarget>& scriptPlaces, const std::vector<ScriptLine>& lines);

  // False with "LINE: PATH is the script being run" or "LINE: would replace PATH, which line N
  // loads" ("compares with") when the line, whose form has been checked, would replace a kept
  // file; PATH as the line names it.
  bool Check(const ScriptLine& line, std::string* error) const;

 private:
  struct Kept {
    std::vector<WriteTarget> places;
    int line = 0;      // the line that loads or compares it; 0 for the script
    std::string said;  // "loads", "compares with"
  };
  std::vector<Kept> mKept;
};
