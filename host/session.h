#pragma once
// The session host: tracks with a signal and inserts, rendered in track order and insert
// order, driven by a script.
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/editor_answers.h"
#include "host/insert.h"
#include "host/script.h"
#include "host/track_signal.h"
#include "host/wav_output.h"
#include "kit/module/hosted_plugin.h"

class ScriptNames;

struct Track {
  std::string mName;
  int mIndex = 0;  // creation order; the noise stream of the track
  int mChannels = 2;
  std::unique_ptr<TrackSignal> mSignal;  // null plays silence
  std::vector<std::unique_ptr<Insert>> mInserts;
  std::vector<std::vector<float>> mBuffers;
  std::unique_ptr<WavOutput> mOutput;  // null writes nothing
  int mOutputLine = 0;                 // the script line that opened mOutput
  // The file mSignal plays, as the script named it, and where it lies (PlacesOf): no writer may
  // replace it. Empty while the signal is no file.
  std::string mPlayedPath;
  std::vector<WriteTarget> mPlayedPlaces;
};

class Session {
 public:
  // A script command: its first word, its usage line as a refusal shows it after "usage: ",
  // what it does in a few words (for the help text), and its handler, which with run false
  // checks the line's form only.
  struct Command {
    std::string name;
    std::string usage;
    std::string does;
    bool (Session::*handler)(const ScriptLine& line, bool run, std::string* error);
  };
  // Every command, in the order a help text would list them. [any]
  static const std::vector<Command>& Commands();

  // [main]
  Session(HostedBundle* bundle, std::ostream& out);
  // Output files still open are abandoned. [main]
  ~Session();

  // Checks every line's form, the tracks and inserts it names and the files it must not
  // replace first, then runs them. On a
  // bad line, false with "LINE: message" in *error, and no output file of the run left
  // half-written. A line that runs out of memory is such a line ("LINE: out of memory"); the
  // session then refuses to run anything more. [main]
  bool Run(const std::vector<ScriptLine>& lines, std::string* error);

  // The script being run lies at places (PlacesOf): no line may replace it. [main]
  void KeepScript(std::vector<WriteTarget> places) { mScriptPlaces = std::move(places); }

  // From now on a render line that has taken longer than afterSeconds of wall time reports
  // how far it got on *to, overwriting its report in place (for a terminal); null: never. [main]
  void ShowProgress(std::ostream* to, double afterSeconds);

 private:
  // Session model and rendering (session.cpp).

  // Execute, then with names the check of the names the line makes and uses, with running out
  // of memory turned into the line's error.
  bool Attempt(const ScriptLine& line, bool run, std::string* error,
               ScriptNames* names = nullptr);
  // The line's command from Commands(); run false: check the line's form only.
  bool Execute(const ScriptLine& line, bool run, std::string* error);
  // The refusal "LINE: usage: ..." of the line's command; false.
  static bool Usage(const ScriptLine& line, std::string* error);
  // Empty when the bundle declares the track's channel configuration, else why not.
  std::string RefusedConfiguration(int channels) const;
  Track* FindTrack(const std::string& name);
  Insert* FindInsert(const std::string& name, Track** track = nullptr);
  // The track, other than except, whose output a writer of path would meet; null when none.
  Track* WriterOf(const std::string& path, const Track* except);
  // "track 'NAME' is writing PATH", of a track whose output is open.
  static std::string Writing(const Track& track);
  // Why a writer of path (writer's output, or none) would harm a file in use: another track's
  // output writing it, or a file a track plays. Empty when it would harm none.
  std::string InUse(const std::string& path, const Track* writer);
  // The track whose output writes the file at path, under its name or where its links lead;
  // null when none.
  Track* WriterOfPlayed(const std::string& path);
  HostedInstance* FindPlugin(const std::string& name, std::string* error);
  // A plug-in instance with an editor, and the editor's size; null with a message otherwise.
  HostedInstance* FindEditor(const std::string& name, int* width, int* height, std::string* error);
  // A parameter by quoted display name or by index; -1 with a message when unknown.
  int FindParam(HostedInstance* plugin, const ScriptWord& word, std::string* error);
  void ApplyFormat();
  // One redraw tick of every instance's editor, in track and insert order.
  void TickEditors();
  // False with a message when an output file could not take the blocks.
  bool RenderBlocks(long long blocks, int frames, std::string* error);
  // The progress report of a render line that has rendered done of total frames.
  void ReportProgress(int line, long long done, long long total);
  bool CloseOutputs(std::string* error);
  void AbandonOutputs();
  // Closes every track's inserts, in reverse order of creation as a host closes its session.
  static void CloseTracks(std::vector<std::unique_ptr<Track>>* tracks);

  // The session's format, tracks, signals and outputs (script_commands.cpp).
  bool CmdRate(const ScriptLine& line, bool run, std::string* error);
  bool CmdBlock(const ScriptLine& line, bool run, std::string* error);
  bool CmdTrack(const ScriptLine& line, bool run, std::string* error);
  bool CmdInsert(const ScriptLine& line, bool run, std::string* error);
  bool CmdRemove(const ScriptLine& line, bool run, std::string* error);
  bool CmdBypass(const ScriptLine& line, bool run, std::string* error);
  bool CmdSet(const ScriptLine& line, bool run, std::string* error);
  bool CmdSignal(const ScriptLine& line, bool run, std::string* error);
  bool CmdOutput(const ScriptLine& line, bool run, std::string* error);
  bool CmdRender(const ScriptLine& line, bool run, std::string* error);

  // What a script reads of the plug-ins (print_commands.cpp).
  bool CmdPrint(const ScriptLine& line, bool run, std::string* error);
  // print NAME identity and print NAME about.
  bool CmdPrintPlugin(const ScriptLine& line, bool run, std::string* error);
  void PrintParam(HostedInstance* plugin, int index);
  void PrintLevels(HostedInstance* plugin);

  // Saved sessions (session_state.cpp).
  bool CmdSave(const ScriptLine& line, bool run, std::string* error);
  bool CmdLoad(const ScriptLine& line, bool run, std::string* error);
  bool CmdCompare(const ScriptLine& line, bool run, std::string* error);

  // The editors, as a user at the desktop drives them (editor_commands.cpp).
  bool CmdAction(const ScriptLine& line, bool run, std::string* error);
  // click, dblclick, drag and wheel.
  bool CmdMouse(const ScriptLine& line, bool run, std::string* error);
  bool CmdAnswer(const ScriptLine& line, bool run, std::string* error);
  bool CmdTick(const ScriptLine& line, bool run, std::string* error);
  bool CmdEditor(const ScriptLine& line, bool run, std::string* error);

  HostedBundle* mBundle;
  std::ostream& mOut;
  double mRate = 48000.0;
  int mBlock = 512;
  std::vector<std::unique_ptr<Track>> mTracks;
  std::vector<WriteTarget> mScriptPlaces;
  // Rendered frames times the tick rate since the last tick; a tick is due at every mRate.
  double mTickPhase = 0.0;
  // Every instance answers its editor's menus and entries through this; it outlives them.
  EditorAnswers mAnswers;
  // The error of the line that ran out of memory; empty while none has.
  std::string mOutOfMemory;
  // Where and after how long a render reports its progress; the current render's start and
  // whether it has reported yet.
  std::ostream* mProgress = nullptr;
  double mProgressAfter = 0.0;
  std::chrono::steady_clock::time_point mRenderStart;
  std::chrono::steady_clock::time_point mLastReport;
  bool mReported = false;
};
