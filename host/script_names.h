#pragma once
// The tracks and inserts a script's lines make and name, followed line by line before anything
// runs, so that a misspelt name stops the run at once rather than after a long render whose
// files the stop then abandons.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script.h"

class ScriptNames {
 public:
  // What the session holds when the script starts.
  void AddTrack(const std::string& name) { mTracks.insert(name); }
  void AddInsert(const std::string& name, bool plugin);

  // Follows one line whose form has been checked: false with "LINE: message" (the message the
  // line would give when run) when it names a track or an insert that no earlier line can have
  // made, or of the wrong kind, or makes one whose name is taken. After a load whose file cannot
  // be read now, or may be written by an earlier line first, names are left to the run.
  bool Check(const ScriptLine& line, std::string* error);

 private:
  bool NeedTrack(const ScriptLine& line, std::string* error) const;
  bool NeedInsert(const ScriptLine& line, std::string* error) const;
  bool NeedPlugin(const ScriptLine& line, std::string* error) const;
  void Load(const std::string& path);

  bool mFollowed = true;  // false once the names can no longer be known before the run
  std::set<std::string> mTracks;
  std::map<std::string, bool> mInserts;  // named inserts: whether each is a plug-in instance
  std::vector<WriteTarget> mWritten;     // the files earlier lines save, output or paint
};
