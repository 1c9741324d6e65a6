#pragma once
// What a script's lines make, name and need, followed line by line before anything runs, so
// that a misspelt name, a parameter or file that is not there, a point off the editor or a sine
// the rate cannot carry stops the run at once rather than after a long render whose files the
// stop then abandons.
#include <map>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/script.h"
#include "host/session_file.h"
#include "kit/module/hosted_plugin.h"

class ScriptNames {
 public:
  // The plug-in as its bundle declares it (parameters, editor), and the session's rate when the
  // script starts.
  ScriptNames(const HostedIdentity& plugin, double rate);

  // What the session holds when the script starts. A track that already plays a signal, or
  // writes outputPath (not empty), leaves a rate change to the run; one that plays the file at
  // playedPath (not empty) keeps writers off it.
  void AddTrack(const std::string& name, bool playing = false, const std::string& outputPath = "",
                const std::string& playedPath = "");
  void AddInsert(const std::string& name, bool plugin);

  // Follows one line whose form has been checked: false with "LINE: message" (the message the
  // line would give when run) when it names a track or an insert that no earlier line can have
  // made, or of the wrong kind, or makes one whose name is taken; names a parameter the plug-in
  // does not have or a point outside its editor; plays a sine at or above half the rate in
  // force, or changes the rate to one a sine or an output cannot take; reads a file that is
  // not there and that no earlier line writes, or that an output still writes; loads while an
  // output writes; or writes a file that an output writes or a track plays, or where something
  // other than a regular file stands, whose name is too long, or whose folder is missing (and
  // no earlier line can make it). After a load whose file cannot be read now, or may be written
  // by an earlier line first, the lines are left to the run.
  bool Check(const ScriptLine& line, std::string* error);

 private:
  struct TrackSeen {
    int order = 0;           // creation order: the order a rate change meets the tracks in
    double sineHz = 0.0;     // the sine the track plays; 0: none
    bool otherRate = false;  // plays what the run alone can check against a rate (a file)
    std::string output;      // the path its output writes; empty: none
    std::vector<WriteTarget> outputPlaces;  // where: empty when its folder is not there yet
    std::string played;                     // the file it plays; empty: none
    std::vector<WriteTarget> playedPlaces;  // where it lies (PlacesOf)
  };
  using Tracks = std::vector<std::pair<const std::string, TrackSeen>*>;

  bool NeedTrack(const ScriptLine& line, std::string* error) const;
  bool NeedInsert(const ScriptLine& line, std::string* error) const;
  bool NeedPlugin(const ScriptLine& line, std::string* error) const;
  bool NeedParam(const ScriptLine& line, const ScriptWord& word, std::string* error) const;
  // A pointer command's press point, or an editor for editor and print about.
  // An action line's id is one the plug-in declares.
  bool NeedAction(const ScriptLine& line, std::string* error) const;
  bool NeedEditor(const ScriptLine& line, bool point, std::string* error) const;
  // A file the line reads: there, or written by an earlier line.
  bool NeedFile(const ScriptLine& line, const std::string& path, std::string* error) const;
  bool WrittenEarlier(const std::string& path) const;
  // The tracks in creation order, the order the run meets them in.
  Tracks InOrder();
  // The track, other than except, whose output writes a file at one of places; null when none.
  const std::pair<const std::string, TrackSeen>* WriterAt(const std::vector<WriteTarget>& places,
                                                           const std::string* except);
  // A line that writes path (output, save, editor; writer the output's track or null): refused
  // as the run would refuse it before it writes.
  bool NeedWritable(const ScriptLine& line, const std::string& path, const std::string* writer,
                    std::string* error);
  // Whether a missing folder may be one that a plug-in instance makes, once one is made.
  bool MadeByAnInstance(const std::string& folder) const;
  bool Signal(const ScriptLine& line, std::string* error);
  bool Rate(const ScriptLine& line, std::string* error);
  // The session a load brings: its tracks, inserts and rate.
  void Load(const SavedSession& saved);

  std::vector<std::string> mParameters;  // the plug-in's, in index order
  std::vector<int> mActions;              // the plug-in's action ids; empty: not declared
  int mEditorWidth = 0, mEditorHeight = 0;
  double mRate;
  bool mFollowed = true;  // false once the names can no longer be known before the run
  bool mInstanceMade = false;  // whether a line before makes a plug-in instance
  int mTracksMade = 0;
  std::map<std::string, TrackSeen> mTracks;
  std::map<std::string, bool> mInserts;  // named inserts: whether each is a plug-in instance
  std::vector<WriteTarget> mWritten;     // the files earlier lines save, output or paint
};
