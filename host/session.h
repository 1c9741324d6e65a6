#pragma once
// The session host: tracks with inserts, rendered in insert order, driven by a script.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/script.h"
#include "kit/module/hosted_plugin.h"

// One insert on a track: a plug-in instance or a simple built-in effect.
class Insert {
 public:
  virtual ~Insert() = default;
  // Processes the track's buffers in place.
  virtual void Render(float* const* buffers, int frames) = 0;
  // A format change: rate, block size or the track's channels.
  virtual void SetUp(int blockFrames, int channels, double rateHz) = 0;
  virtual HostedInstance* Plugin() { return nullptr; }
  virtual void SetBypass(bool on) { (void)on; }

  std::string mName;
};

struct Track {
  std::string mName;
  int mChannels = 2;
  std::vector<std::unique_ptr<Insert>> mInserts;
  std::vector<std::vector<float>> mBuffers;
};

class Session {
 public:
  Session(HostedBundle* bundle, std::ostream& out);
  ~Session();

  // Checks every line's form first, then runs them. On a bad line, false with
  // "LINE: message" in *error.
  bool Run(const std::vector<ScriptLine>& lines, std::string* error);

 private:
  // run false: check the line's form only.
  bool Execute(const ScriptLine& line, bool run, std::string* error);
  bool CmdRate(const ScriptLine& line, bool run, std::string* error);
  bool CmdBlock(const ScriptLine& line, bool run, std::string* error);
  bool CmdTrack(const ScriptLine& line, bool run, std::string* error);
  bool CmdInsert(const ScriptLine& line, bool run, std::string* error);
  bool CmdRemove(const ScriptLine& line, bool run, std::string* error);
  bool CmdSet(const ScriptLine& line, bool run, std::string* error);
  bool CmdRender(const ScriptLine& line, bool run, std::string* error);
  bool CmdPrint(const ScriptLine& line, bool run, std::string* error);

  Track* FindTrack(const std::string& name);
  Insert* FindInsert(const std::string& name, Track** track = nullptr);
  HostedInstance* FindPlugin(const std::string& name, std::string* error);
  // A parameter by quoted display name or by index; -1 with a message when unknown.
  int FindParam(HostedInstance* plugin, const ScriptWord& word, std::string* error);
  void PrintParam(HostedInstance* plugin, int index);
  void ApplyFormat();
  void RenderBlocks(long long blocks, int lastFrames);

  HostedBundle* mBundle;
  std::ostream& mOut;
  double mRate = 48000.0;
  int mBlock = 512;
  std::vector<std::unique_ptr<Track>> mTracks;
};

// The session the host runs when it is given no script.
extern const char* const kDefaultSession;
