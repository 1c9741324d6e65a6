/*
 * Walks a script's lines ahead of the run and refuses a line that the run would be bound to
 * refuse, keeping a small model of the session in place of the real one. Check picks the tests by
 * the line's first word, and each line that passes updates the tracks, inserts, rate and written
 * files that later lines are tested against, so lines must come in script order and with their
 * form already checked. Where the outcome depends on something only the run can know, the code
 * accepts the line. Paths are compared as resolved places, not as text.
 */
#include "host/script_names.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/session_file.h"
#include "host/track_signal.h"

ScriptNames::ScriptNames(const HostedIdentity& plugin, double rate)
    : mParameters(plugin.parameters),
      mActions(plugin.actions),
      mEditorWidth(plugin.editorWidth),
      mEditorHeight(plugin.editorHeight),
      mRate(rate) {}

// The default arguments give the bare track that a "track" line or a loaded session makes. An
// entry already under this name would be reused, so Check refuses a taken name before it calls
// this.
void ScriptNames::AddTrack(const std::string& name, bool playing, const std::string& outputPath,
                           const std::string& playedPath) {
  TrackSeen& track = mTracks[name];
  // The counter is not reset by a load; the numbers serve only to rank tracks against each other,
  // so gaps do no harm.
  track.order = mTracksMade++;
  track.otherRate = playing;
  track.output = outputPath;
  WriteTarget target;
  // A path that cannot be resolved keeps its text in output but gets no place, so a rate change
  // still sees the output while WriterAt cannot match it.
  if (!outputPath.empty() && TargetOf(outputPath, &target)) track.outputPlaces = {target};
  track.played = playedPath;
  if (!playedPath.empty()) track.playedPlaces = PlacesOf(playedPath);
}

void ScriptNames::AddInsert(const std::string& name, bool plugin) {
  // Unnamed built-in inserts cannot be addressed.
  if (!name.empty()) mInserts[name] = plugin;
}

// Looks the name up with count, since indexing the map would create the very track being asked
// about.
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

// Two different refusals: no insert has the name, or one has it but is built in, which the map
// holds as false.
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

// The id stays a long long for the comparison, so a number too big for an int matches nothing
// instead of wrapping: 4294967297 is not taken for action 1.
bool ScriptNames::NeedAction(const ScriptLine& line, std::string* error) const {
  long long id = 0;
  // The form check holds the id as a whole number; a bundle that declares none takes any.
  if (mActions.empty() || !ParseInt(line.words[2].text, &id)) return true;
  for (const int action : mActions)
    if (action == id) return true;
  std::string list;
  for (const int action : mActions) list += (list.empty() ? "" : ", ") + std::to_string(action);
  return LineError(line.number,
                   "action " + line.words[2].text + " is not one of the plug-in's (its actions: " +
                       list + ")",
                   error);
}

// With point false only the editor's existence counts. With point true, words 2 and 3 must lie
// inside it, the far edges excluded: in an editor 400 wide, x may be 0 to 399. For a drag or a
// wheel this covers the press point alone.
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
  // Compares every pair, because the earlier line may have written through one name of the file
  // and this one may read it through another.
  for (const WriteTarget& written : mWritten)
    for (const WriteTarget& place : places)
      if (Collide(written, place)) return true;
  return false;
}

// A file that an earlier line writes passes without being there, as it will exist by the time this
// line runs.
bool ScriptNames::NeedFile(const ScriptLine& line, const std::string& path,
                           std::string* error) const {
  struct stat st;
  if (WrittenEarlier(path) || stat(path.c_str(), &st) == 0) return true;
  // Kept at once, because building the message below may make calls that change errno.
  const int why = errno;
  // Only a file that is not there; whatever else keeps it from being read, its line says.
  if (why != ENOENT && why != ENOTDIR) return true;
  // As the line's open would say it.
  return LineError(line.number, "cannot read " + Echo(path) + ": " + std::strerror(why), error);
}

// The map iterates by name, so the entries are sorted by creation number: "b" made before "a"
// comes out first. The numbers differ for each track, so the order is fully determined. The
// pointers lead into mTracks and hold only until Load clears it.
ScriptNames::Tracks ScriptNames::InOrder() {
  Tracks tracks;
  for (auto& entry : mTracks) tracks.push_back(&entry);
  std::sort(tracks.begin(), tracks.end(),
            [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
  return tracks;
}

// Skips the track named by except, so that a track may replace its own output. If several outputs
// match, the earliest made track is returned, which settles whose name the message gives.
const std::pair<const std::string, ScriptNames::TrackSeen>* ScriptNames::WriterAt(
    const std::vector<WriteTarget>& places, const std::string* except) {
  for (const auto* entry : InOrder()) {
    if (except && entry->first == *except) continue;
    for (const WriteTarget& written : entry->second.outputPlaces)
      for (const WriteTarget& place : places)
        if (Collide(written, place)) return entry;
  }
  return nullptr;
}

// True when folder is the instance's data folder or one above it, tested as a prefix of path
// parts. With HOME=/h and no XDG_DATA_HOME, the instance makes /h/.local/share/Mevox/RTAS:
// /h/.local passes, while /h/.local/share/Other does not.
bool ScriptNames::MadeByAnInstance(const std::string& folder) const {
  // An instance makes the user's data folder, the folders above it, and Mevox and Mevox/RTAS
  // in it, for the parameter dump.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string made;
  // A relative XDG_DATA_HOME is passed over in favour of HOME; with neither absolute, no folder
  // can be expected from an instance.
  if (dataHome && dataHome[0] == '/') made = dataHome;
  else if (home && home[0] == '/') made = std::string(home) + "/.local/share";
  else return false;
  made += "/Mevox/RTAS";
  // Compared by their names, each made absolute; a ".." cannot be followed by name, so such a
  // folder is left to the run.
  const auto parts = [](const std::string& path, std::vector<std::string>* out) {
    // Splits at slashes and drops empty and "." parts, so "/a//./b/" and "/a/b" both give a, b. It
    // reports false at the first "..".
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      if (part == "..") return false;
      if (!part.empty() && part != ".") out->push_back(part);
      start = end + 1;
    }
    return true;
  };
  char here[4096];
  const std::string absolute =
      folder[0] == '/' ? folder : std::string(getcwd(here, sizeof here) ? here : "") + "/" + folder;
  std::vector<std::string> wanted, makes;
  if (!parts(absolute, &wanted)) return true;
  // The length test also protects the comparison below, which reads as many parts of makes as
  // wanted has.
  if (!parts(made, &makes) || wanted.size() > makes.size()) return false;
  return std::equal(wanted.begin(), wanted.end(), makes.begin());
}

// A null writer marks a line that writes something other than a track's output: no track is then
// exempt from the in-use test, and the whole-rate test is skipped.
bool ScriptNames::NeedWritable(const ScriptLine& line, const std::string& path,
                               const std::string* writer, std::string* error) {
  WriteTarget target;
  // In the order the run asks: a file in use, a rate no WAV file has, what stands at the name.
  if (TargetOf(path, &target)) {
    if (const auto* other = WriterAt({target}, writer))
      return LineError(line.number, Writing(other->first, other->second.output), error);
    // The writer is not exempt here: a track may not write over the file it is itself playing.
    for (const auto* entry : InOrder())
      for (const WriteTarget& place : entry->second.playedPlaces)
        if (Collide(place, target))
          return LineError(line.number,
                           "track '" + Echo(entry->first) + "' plays " + Echo(entry->second.played),
                           error);
  }
  // A rate of 44100.5 differs from its floor, 44100, and is refused; 44100 passes.
  if (writer && mRate != std::floor(mRate))
    return LineError(line.number,
                     "a WAV file needs a whole sample rate, not " + ShortestDecimal(mRate), error);
  // Then what stands at the name, a name the folder cannot take, and a folder not there.
  const size_t slash = path.rfind('/');
  // "a.wav" gives ".", "/a.wav" gives "/" and "takes/a.wav" gives "takes". The root needs its own
  // case, since cutting before its slash would leave an empty name.
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string why;
  struct stat st;
  if (MayWriteFile(path, &why)) {
    // lstat asks about the name itself without following a link. Its errno is stored before the
    // next stat can replace it.
    const int named = lstat(path.c_str(), &st) == 0 ? 0 : errno;
    // Zero means the folder is there; something else standing at its name counts as ENOTDIR.
    const int unreached = stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (named == ENAMETOOLONG) {
      why = std::strerror(ENAMETOOLONG);
    } else if ((unreached != ENOENT && unreached != ENOTDIR) ||
               (mInstanceMade && MadeByAnInstance(folder))) {
      return true;
    } else {
      why = std::strerror(unreached);
    }
  }
  return LineError(line.number, "cannot write " + Echo(path) + ": " + why, error);
}

// The old signal is forgotten first, so a track that stops playing a file no longer keeps writers
// off it, nor holds up a rate change.
bool ScriptNames::Signal(const ScriptLine& line, std::string* error) {
  if (!NeedTrack(line, error)) return false;
  const auto& w = line.words;
  TrackSeen& track = mTracks[w[1].text];
  track.sineHz = 0.0;
  track.otherRate = false;
  track.played.clear();
  track.playedPlaces.clear();
  if (w[2].text == "file") {
    // A file an output writes is not whole yet, and will be replaced.
    const std::vector<WriteTarget> places = PlacesOf(w[3].text);
    // No track is exempt, so a track cannot play the file its own output is writing.
    if (const auto* writer = WriterAt(places, nullptr))
      return LineError(line.number, Writing(writer->first, writer->second.output), error);
    // The file's own rate is not looked at here, so Rate must stop at this track and leave the
    // verdict to the run.
    track.otherRate = true;
    track.played = w[3].text;
    track.playedPlaces = places;
    return NeedFile(line, w[3].text, error);
  }
  if (w[2].text != "sine") return true;
  double frequency = 0.0, level = 0.0;
  ParseDouble(w[3].text, &frequency);
  ParseDouble(w[4].text, &level);
  std::string message;
  if (!SineSignal(frequency, level, mRate).AcceptsRate(mRate, &message))
    return LineError(line.number, message, error);
  // Remembered only once accepted, so that a later "rate" line can test the same sine against the
  // new rate.
  track.sineHz = frequency;
  return true;
}

// Setting the rate already in force passes even while an output writes. Otherwise mRate changes
// only after the tracks are gone through, and later sines and outputs are judged by the new value.
bool ScriptNames::Rate(const ScriptLine& line, std::string* error) {
  double rate = mRate;
  ParseDouble(line.words[1].text, &rate);
  if (rate == mRate) return true;
  // The tracks in the order the run asks them, each as the run asks it.
  for (const auto* entry : InOrder()) {
    const std::string& name = entry->first;
    const TrackSeen& track = entry->second;
    // Stops instead of skipping: the run meets this track first and may refuse it with its own
    // message, so a later track's complaint could be the wrong one to report.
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

// Replaces tracks, inserts and rate, but keeps mWritten, as files written before the load still
// exist after it. mInstanceMade likewise stays true once set, even if the new session has no
// plug-in.
void ScriptNames::Load(const SavedSession& saved) {
  mTracks.clear();
  mInserts.clear();
  for (const SavedTrack& track : saved.tracks) {
    AddTrack(track.name);
    for (const SavedInsert& insert : track.inserts) {
      AddInsert(insert.name, insert.kind == "mevox");
      mInstanceMade = mInstanceMade || insert.kind == "mevox";
    }
  }
  mRate = saved.rate;
}

bool ScriptNames::Check(const ScriptLine& line, std::string* error) {
  if (!mFollowed) return true;
  const auto& w = line.words;
  const std::string& command = w[0].text;
  WriteTarget target;
  // Records only a path that resolves. Call it after the line's own tests, or the line would count
  // as its own earlier writer.
  const auto wrote = [&](const std::string& path) {
    if (TargetOf(path, &target)) mWritten.push_back(target);
  };
  if (command == "rate") {
    return Rate(line, error);
  } else if (command == "track") {
    if (mTracks.count(w[1].text) != 0)
      return LineError(line.number, TakenName("track", w[1].text), error);
    AddTrack(w[1].text);
  } else if (command == "insert") {
    if (!NeedTrack(line, error)) return false;
    const bool plugin = w[2].text == "mevox";
    // A plug-in's name is word 3; a built-in insert has one only when the line has five words. The
    // empty name is never taken, because AddInsert does not store it.
    const std::string name = plugin ? w[3].text : w.size() == 5 ? w[4].text : "";
    if (mInserts.count(name) != 0)
      return LineError(line.number, TakenName("insert", name), error);
    AddInsert(name, plugin);
    mInstanceMade = mInstanceMade || plugin;
  } else if (command == "remove") {
    if (!NeedInsert(line, error)) return false;
    mInserts.erase(w[1].text);
  } else if (command == "bypass") {
    return NeedInsert(line, error);
  } else if (command == "signal") {
    return Signal(line, error);
  } else if (command == "output") {
    // Passes the track's own name as writer, so giving a track a new output on the same file is
    // not a clash with itself.
    if (!NeedTrack(line, error) || !NeedWritable(line, w[2].text, &w[1].text, error)) return false;
    wrote(w[2].text);
    TrackSeen& track = mTracks[w[1].text];
    track.output = w[2].text;
    // The new output takes the old one's place, which frees the old file for other lines, though
    // mWritten still lists it as written.
    track.outputPlaces.clear();
    if (TargetOf(w[2].text, &target)) track.outputPlaces.push_back(target);
  } else if (command == "set") {
    return NeedPlugin(line, error) && NeedParam(line, w[2], error);
  } else if (command == "print" && w.size() == 4) {
    return NeedPlugin(line, error) && NeedParam(line, w[3], error);
  } else if (command == "click" || command == "dblclick" || command == "drag" ||
             command == "wheel") {
    return NeedPlugin(line, error) && NeedEditor(line, true, error);
  } else if (command == "print" && w.size() == 3 && w[2].text == "about") {
    return NeedPlugin(line, error) && NeedEditor(line, false, error);
  } else if (command == "action") {
    return NeedPlugin(line, error) && NeedAction(line, error);
  } else if (command == "print" && w.size() == 3) {
    // Must stay below the "about" branch, which has the same word count but also needs an editor.
    return NeedPlugin(line, error);
  } else if (command == "compare") {
    return NeedPlugin(line, error) && NeedFile(line, w[2].text, error);
  } else if (command == "editor") {
    if (!NeedPlugin(line, error) || !NeedEditor(line, false, error) ||
        !NeedWritable(line, w[2].text, nullptr, error))
      return false;
    wrote(w[2].text);
  } else if (command == "save") {
    if (!NeedWritable(line, w[1].text, nullptr, error)) return false;
    wrote(w[1].text);
  } else if (command == "load") {
    if (!NeedFile(line, w[1].text, error)) return false;
    // A load replaces every track, and a WAV file's writer would lose its track; the run says
    // so once it has read the file, which a file not there yet or not a session leaves to it.
    // A file an earlier line writes holds, when the load runs, what the check cannot read yet.
    SavedSession saved;
    std::string message;
    // A file due to be rewritten is not read now, since its present content may not be what the
    // load will find.
    const bool written = WrittenEarlier(w[1].text);
    const bool read = !written && ReadSessionFile(w[1].text, &saved, &message);
    for (const auto* entry : InOrder())
      if ((written || read) && !entry->second.output.empty())
        return LineError(line.number,
                         Writing(entry->first, entry->second.output) +
                             "; a load replaces every track",
                         error);
    // Without the loaded names any later complaint would be a guess, so from here on Check accepts
    // every line.
    if (read) Load(saved);
    else mFollowed = false;
  }
  return true;
}
