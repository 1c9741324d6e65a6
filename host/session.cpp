#include "host/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "host/delay_insert.h"
#include "host/files.h"
#include "host/file_signal.h"
#include "host/gain_insert.h"
#include "host/plugin_insert.h"

namespace {

std::string Fail(const ScriptLine& line, const std::string& message) {
  return std::to_string(line.number) + ": " + message;
}

// dB with two decimals; a value that rounds to zero reads "0.00", never "-0.00".
std::string FixedDb(double db) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", db);
  if (std::strcmp(text, "-0.00") == 0) return "0.00";
  return text;
}

bool IsAnswer(const ScriptLine& line) { return line.words[0].text == "answer"; }

// An answer as the script gave it, for messages: "menu 1/3", "prompt \"-6 dB\"".
std::string AnswerSaid(const ScriptLine& line) {
  std::string said;
  for (size_t i = 1; i < line.words.size(); ++i) {
    const ScriptWord& word = line.words[i];
    said += (i > 1 ? " " : "") + (word.quoted ? "\"" + Echo(word.text) + "\"" : Echo(word.text));
  }
  return said;
}

// The host application's redraw timer.
constexpr double kEditorTicksPerSecond = 25.0;

constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;

// One render line's frames: over 80 years at the highest rate, and exact in a double.
constexpr double kMaxRenderFrames = 1e15;
const char* const kRenderLimitMessage = "a render is at most 1e15 frames";

// Pointer positions and distances, held well inside int.
constexpr long long kMaxCoordinate = 1000000;
constexpr long long kMaxDragPixels = 100000;
constexpr long long kMaxWheelSteps = 10000;

bool ParseWhole(const ScriptWord& word, long long limit, int* value) {
  long long v = 0;
  if (!ParseInt(word.text, &v) || v < -limit || v > limit) return false;
  *value = static_cast<int>(v);
  return true;
}

// The modifier words after a pointer command's numbers, each at most once.
bool ParseMouseMods(const std::vector<ScriptWord>& words, size_t first, HostedMouseMods* mods,
                    std::string* error) {
  struct Name {
    const char* word;
    bool HostedMouseMods::*flag;
  };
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
    if (mods->*(found->flag)) {
      *error = "modifier '" + words[i].text + "' given twice";
      return false;
    }
    mods->*(found->flag) = true;
  }
  return true;
}

}  // namespace

const char* const kDefaultSession =
    R"(# A sender and a receiver around a gain and an unreported delay, fed with noise; the
# receiver measures the chain's latency and matches its level.
rate 48000
block 512
track Main stereo
signal Main noise -20
insert Main mevox S
insert Main gain 6
insert Main delay 300
insert Main mevox R
action R 40
render 1 s
print R param 2
# The short-term window fills 3 s after the measurement cleared the meters.
render 4 s
print R levels
print table
)";

Session::Session(HostedBundle* bundle, std::ostream& out) : mBundle(bundle), mOut(out) {}

Session::~Session() {
  AbandonOutputs();
  // Inserts go in reverse order of creation, like a host closing its session.
  for (auto t = mTracks.rbegin(); t != mTracks.rend(); ++t)
    while (!(*t)->mInserts.empty()) (*t)->mInserts.pop_back();
}

bool Session::Run(const std::vector<ScriptLine>& lines, std::string* error) {
  if (!mOutOfMemory.empty()) {
    *error = mOutOfMemory;
    return false;
  }
  const ScriptLine* trailingAnswer = nullptr;  // the first of the answers after the last command
  for (const ScriptLine& line : lines) {
    if (!Attempt(line, false, error)) return false;
    if (!IsAnswer(line)) trailingAnswer = nullptr;
    else if (!trailingAnswer) trailingAnswer = &line;
  }
  if (trailingAnswer) {
    *error = Fail(*trailingAnswer, "unused answer " + AnswerSaid(*trailingAnswer) +
                                       ": no command follows to open it");
    return false;
  }
  for (const ScriptLine& line : lines)
    if (!Attempt(line, true, error) ||
        (!IsAnswer(line) && !mAnswers.CheckAfterCommand(line.number, error))) {
      AbandonOutputs();
      return false;
    }
  mOut.flush();
  return CloseOutputs(error);
}

bool Session::Attempt(const ScriptLine& line, bool run, std::string* error) {
  try {
    return Execute(line, run, error);
  } catch (const std::bad_alloc&) {
    // A format change may stop half-way through the tracks, so the session cannot go on.
    *error = mOutOfMemory = Fail(line, "out of memory");
    return false;
  }
}

bool Session::Execute(const ScriptLine& line, bool run, std::string* error) {
  const std::string& command = line.words[0].text;
  if (command == "rate") return CmdRate(line, run, error);
  if (command == "block") return CmdBlock(line, run, error);
  if (command == "track") return CmdTrack(line, run, error);
  if (command == "insert") return CmdInsert(line, run, error);
  if (command == "remove") return CmdRemove(line, run, error);
  if (command == "set") return CmdSet(line, run, error);
  if (command == "render") return CmdRender(line, run, error);
  if (command == "print") return CmdPrint(line, run, error);
  if (command == "signal") return CmdSignal(line, run, error);
  if (command == "output") return CmdOutput(line, run, error);
  if (command == "bypass") return CmdBypass(line, run, error);
  if (command == "action") return CmdAction(line, run, error);
  if (command == "click" || command == "dblclick" || command == "drag" || command == "wheel")
    return CmdMouse(line, run, error);
  if (command == "answer") return CmdAnswer(line, run, error);
  if (command == "tick") return CmdTick(line, run, error);
  if (command == "editor") return CmdEditor(line, run, error);
  if (command == "save") return CmdSave(line, run, error);
  if (command == "load") return CmdLoad(line, run, error);
  if (command == "compare") return CmdCompare(line, run, error);
  *error = Fail(line, "unknown command '" + Echo(command) + "'");
  return false;
}

bool Session::CmdRate(const ScriptLine& line, bool run, std::string* error) {
  double rate = 0.0;
  if (line.words.size() != 2 || !ParseDouble(line.words[1].text, &rate) || rate < kMinRate ||
      rate > kMaxRate) {
    *error = Fail(line, "usage: rate N (8000 to 384000)");
    return false;
  }
  if (!run || rate == mRate) return true;
  for (auto& track : mTracks) {
    std::string message;
    if (track->mSignal && !track->mSignal->AcceptsRate(rate, &message)) {
      *error = Fail(line, "track '" + Echo(track->mName) + "': " + message);
      return false;
    }
    // A WAV file has one rate from its first sample to its last.
    if (track->mOutput) {
      *error = Fail(line, "track '" + Echo(track->mName) + "' is writing " + Echo(track->mOutput->Path()) +
                              " at " + ShortestDecimal(mRate) + " Hz");
      return false;
    }
  }
  mRate = rate;
  ApplyFormat();
  return true;
}

bool Session::CmdBlock(const ScriptLine& line, bool run, std::string* error) {
  long long block = 0;
  if (line.words.size() != 2 || !ParseInt(line.words[1].text, &block) || block < 1 ||
      block > 65536) {
    *error = Fail(line, "usage: block N (1 to 65536)");
    return false;
  }
  if (!run) return true;
  if (block != mBlock) {
    mBlock = static_cast<int>(block);
    ApplyFormat();
  }
  return true;
}

bool Session::CmdTrack(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 3 || (line.words[2].text != "stereo" && line.words[2].text != "mono")) {
    *error = Fail(line, "usage: track NAME stereo|mono");
    return false;
  }
  if (!run) return true;
  const std::string& name = line.words[1].text;
  if (FindTrack(name)) {
    *error = Fail(line, "track '" + Echo(name) + "' exists already");
    return false;
  }
  auto track = std::make_unique<Track>();
  track->mName = name;
  track->mIndex = static_cast<int>(mTracks.size());
  track->mChannels = line.words[2].text == "stereo" ? 2 : 1;
  track->mBuffers.assign(static_cast<size_t>(track->mChannels),
                         std::vector<float>(static_cast<size_t>(mBlock), 0.0f));
  mTracks.push_back(std::move(track));
  return true;
}

bool Session::CmdInsert(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string kind = w.size() >= 3 ? w[2].text : "";
  const bool plugin = kind == "mevox" && w.size() == 4;
  const bool builtIn = (kind == "gain" || kind == "delay") && (w.size() == 4 || w.size() == 5);
  if (!plugin && !builtIn) {
    *error = Fail(line,
                  "usage: insert TRACK mevox NAME | insert TRACK gain DB [NAME] | "
                  "insert TRACK delay N [NAME]");
    return false;
  }
  double gainDb = 0.0;
  if (kind == "gain" && (!ParseDouble(w[3].text, &gainDb) || gainDb < -144.0 || gainDb > 144.0)) {
    *error = Fail(line, "a gain is a number of dB from -144 to 144");
    return false;
  }
  long long delay = 0;
  if (kind == "delay" &&
      (!ParseInt(w[3].text, &delay) || delay < 0 || delay > DelayInsert::kMaxDelay)) {
    *error = Fail(line, "a delay is a whole number of samples from 0 to 10000000");
    return false;
  }
  const std::string name = plugin ? w[3].text : w.size() == 5 ? w[4].text : "";
  if ((plugin || w.size() == 5) && name.empty()) {
    *error = Fail(line, "an insert's name is not empty");
    return false;
  }
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) {
    *error = Fail(line, "unknown track '" + Echo(w[1].text) + "'");
    return false;
  }
  if (!name.empty() && FindInsert(name)) {
    *error = Fail(line, "insert '" + Echo(name) + "' exists already");
    return false;
  }
  std::unique_ptr<Insert> insert;
  if (plugin && !RefusedConfiguration(track->mChannels).empty()) {
    *error = Fail(line, RefusedConfiguration(track->mChannels));
    return false;
  }
  if (plugin) {
    HostedInstance* instance = mBundle->CreateInstance();
    if (!instance) {
      *error = Fail(line, "the plug-in could not be created");
      return false;
    }
    instance->SetEditorDelegate(&mAnswers);
    try {
      insert = std::make_unique<PluginInsert>(mBundle, instance);
    } catch (const std::bad_alloc&) {
      mBundle->DestroyInstance(instance);
      throw;
    }
  } else if (kind == "gain") {
    insert = std::make_unique<GainInsert>(gainDb);
  } else {
    insert = std::make_unique<DelayInsert>(static_cast<int>(delay));
  }
  insert->mName = name;
  insert->mKind = kind;
  insert->mSetting = plugin ? "" : w[3].text;
  insert->SetUp(mBlock, track->mChannels, mRate);
  track->mInserts.push_back(std::move(insert));
  return true;
}

bool Session::CmdRemove(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) {
    *error = Fail(line, "usage: remove NAME");
    return false;
  }
  if (!run) return true;
  for (auto& track : mTracks) {
    auto& inserts = track->mInserts;
    auto it = std::find_if(inserts.begin(), inserts.end(),
                           [&](const auto& i) { return i->mName == line.words[1].text; });
    if (it != inserts.end()) {
      inserts.erase(it);
      return true;
    }
  }
  *error = Fail(line, "unknown insert '" + Echo(line.words[1].text) + "'");
  return false;
}

bool Session::CmdSet(const ScriptLine& line, bool run, std::string* error) {
  double value = 0.0;
  if (line.words.size() != 4) {
    *error = Fail(line, "usage: set NAME PARAM VALUE");
    return false;
  }
  if (!ParseDouble(line.words[3].text, &value)) {
    *error = Fail(line, "value '" + Echo(line.words[3].text) + "' is not a number");
    return false;
  }
  if (!run) return true;
  std::string message;
  HostedInstance* plugin = FindPlugin(line.words[1].text, &message);
  const int index = plugin ? FindParam(plugin, line.words[2], &message) : -1;
  if (index < 0) {
    *error = Fail(line, message);
    return false;
  }
  plugin->SetControl(index + 2, value);
  return true;
}

bool Session::CmdRender(const ScriptLine& line, bool run, std::string* error) {
  double amount = 0.0;
  if (line.words.size() != 3 || !ParseDouble(line.words[1].text, &amount) || amount < 0.0 ||
      (line.words[2].text != "blocks" && line.words[2].text != "s")) {
    *error = Fail(line, "usage: render N blocks | render S s");
    return false;
  }
  const bool blocks = line.words[2].text == "blocks";
  if (blocks && amount != std::floor(amount)) {
    *error = Fail(line, "a number of blocks is whole");
    return false;
  }
  // The frames at the smallest block and the lowest rate: beyond the limit at any format.
  const double leastFrames = blocks ? amount : std::round(amount * kMinRate);
  long long frames = 0;
  if (!ToCount(leastFrames, kMaxRenderFrames, &frames) ||
      (run && !ToCount(blocks ? amount * mBlock : std::round(amount * mRate), kMaxRenderFrames,
                       &frames))) {
    *error = Fail(line, kRenderLimitMessage);
    return false;
  }
  if (!run) return true;
  const long long whole = frames / mBlock;
  const int rest = static_cast<int>(frames % mBlock);
  std::string message;
  const bool written =
      RenderBlocks(whole, mBlock, &message) && (rest == 0 || RenderBlocks(1, rest, &message));
  if (!written) *error = Fail(line, message);
  return written;
}

bool Session::CmdPrint(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() == 3 && (w[2].text == "identity" || w[2].text == "about"))
    return CmdPrintPlugin(line, run, error);
  const bool table = w.size() == 2 && w[1].text == "table";
  const bool params = w.size() == 3 && w[2].text == "params";
  const bool param = w.size() == 4 && w[2].text == "param";
  const bool levels = w.size() == 3 && w[2].text == "levels";
  const bool tooltip = w.size() == 3 && w[2].text == "tooltip";
  const bool displays = w.size() == 3 && w[2].text == "displays";
  const bool controls = w.size() == 3 && w[2].text == "controls";
  if (!table && !params && !param && !levels && !tooltip && !displays && !controls) {
    *error = Fail(line,
                  "usage: print table | print NAME params | print NAME param PARAM | "
                  "print NAME levels | print NAME tooltip | print NAME displays | "
                  "print NAME controls | print NAME identity | print NAME about");
    return false;
  }
  if (!run) return true;
  if (table) {
    for (int c = 0; c < mBundle->NumLinkChannels(); ++c) {
      int senders = 0, receivers = 0;
      if (mBundle->LinkCounts(c, &senders, &receivers) && (senders != 0 || receivers != 0))
        mOut << c << '\t' << senders << '\t' << receivers << '\n';
    }
    return true;
  }
  std::string message;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  if (!plugin) {
    *error = Fail(line, message);
    return false;
  }
  if (params) {
    for (int i = 0; i < plugin->NumParams(); ++i) PrintParam(plugin, i);
    return true;
  }
  if (levels) {
    PrintLevels(plugin);
    return true;
  }
  if (tooltip) {
    mOut << plugin->EditorTooltip() << '\n';
    return true;
  }
  if (displays) {
    const std::vector<HostedInstance::Display> list = plugin->EditorDisplays();
    for (size_t i = 0; i < list.size(); ++i)
      mOut << i << '\t' << list[i].text << '\t' << (list[i].red ? "red" : "grey") << '\n';
    return true;
  }
  if (controls) {
    const std::vector<HostedInstance::Control> list = plugin->EditorControls();
    for (size_t i = 0; i < list.size(); ++i) {
      const HostedInstance::Control& c = list[i];
      mOut << i << '\t' << c.className << '\t' << c.left << ',' << c.top << ',' << c.right << ','
           << c.bottom << '\t' << (c.hidden ? "hidden" : "shown") << '\t'
           << (c.dimmed ? "dimmed" : "active") << '\t' << ShortestDecimal(c.value) << '\n';
    }
    return true;
  }
  const int index = FindParam(plugin, w[3], &message);
  if (index < 0) {
    *error = Fail(line, message);
    return false;
  }
  PrintParam(plugin, index);
  return true;
}

void Session::PrintParam(HostedInstance* plugin, int index) {
  mOut << index << '\t' << plugin->ParamName(index) << '\t'
       << ShortestDecimal(plugin->ParamValue(index)) << '\t' << plugin->ParamHostText(index)
       << '\n';
}

void Session::PrintLevels(HostedInstance* plugin) {
  const HostedInstance::Levels levels = plugin->ReadLevels();
  char text[128];
  std::snprintf(text, sizeof text, "%s\t%s\t%s\t%d\n", FixedDb(levels.preDb).c_str(),
                FixedDb(levels.postDb).c_str(), FixedDb(levels.gainDiffDb).c_str(), levels.latency);
  mOut << text;
}

Track* Session::FindTrack(const std::string& name) {
  for (auto& track : mTracks)
    if (track->mName == name) return track.get();
  return nullptr;
}

Insert* Session::FindInsert(const std::string& name, Track** owner) {
  // Unnamed built-in inserts cannot be addressed.
  if (name.empty()) return nullptr;
  for (auto& track : mTracks)
    for (auto& insert : track->mInserts)
      if (insert->mName == name) {
        if (owner) *owner = track.get();
        return insert.get();
      }
  return nullptr;
}

Track* Session::WriterOf(const std::string& path, const Track* except) {
  WriteTarget target;
  // A folder that cannot be reached holds no output either.
  if (!TargetOf(path, &target)) return nullptr;
  for (auto& track : mTracks)
    if (track.get() != except && track->mOutput && track->mOutput->Meets(target))
      return track.get();
  return nullptr;
}

HostedInstance* Session::FindPlugin(const std::string& name, std::string* error) {
  Insert* insert = FindInsert(name);
  if (!insert) {
    *error = "unknown instance '" + Echo(name) + "'";
    return nullptr;
  }
  if (!insert->Plugin()) {
    *error = "'" + Echo(name) + "' is not a plug-in instance";
    return nullptr;
  }
  return insert->Plugin();
}

HostedInstance* Session::FindEditor(const std::string& name, int* width, int* height,
                                   std::string* error) {
  HostedInstance* plugin = FindPlugin(name, error);
  if (plugin && !plugin->EditorSize(width, height)) {
    *error = "'" + Echo(name) + "' has no editor";
    return nullptr;
  }
  return plugin;
}

int Session::FindParam(HostedInstance* plugin, const ScriptWord& word, std::string* error) {
  long long index = -1;
  if (!word.quoted && ParseInt(word.text, &index)) {
    if (index >= 0 && index < plugin->NumParams()) return static_cast<int>(index);
    *error = "no parameter " + Echo(word.text);
    return -1;
  }
  for (int i = 0; i < plugin->NumParams(); ++i)
    if (plugin->ParamName(i) == word.text) return i;
  *error = "unknown parameter '" + Echo(word.text) + "'";
  return -1;
}

void Session::ApplyFormat() {
  for (auto& track : mTracks) {
    for (auto& buffer : track->mBuffers) buffer.assign(static_cast<size_t>(mBlock), 0.0f);
    if (track->mSignal) track->mSignal->SetRate(mRate);
    for (auto& insert : track->mInserts) insert->SetUp(mBlock, track->mChannels, mRate);
  }
}

bool Session::RenderBlocks(long long blocks, int frames, std::string* error) {
  for (long long b = 0; b < blocks; ++b) {
    for (auto& track : mTracks) {
      float* buffers[2] = {nullptr, nullptr};
      for (int c = 0; c < track->mChannels; ++c)
        buffers[c] = track->mBuffers[static_cast<size_t>(c)].data();
      if (track->mSignal) {
        track->mSignal->Fill(buffers, track->mChannels, frames);
      } else {
        for (int c = 0; c < track->mChannels; ++c) std::fill(buffers[c], buffers[c] + frames, 0.0f);
      }
      for (auto& insert : track->mInserts) insert->Render(buffers, frames);
      if (track->mOutput && !track->mOutput->Write(buffers, frames)) {
        *error = "cannot write " + Echo(track->mOutput->Path()) + ": the file did not take the block";
        return false;
      }
    }
    // The host's redraw timer, run in host time.
    mTickPhase += static_cast<double>(frames) * kEditorTicksPerSecond;
    while (mTickPhase >= mRate) {
      mTickPhase -= mRate;
      TickEditors();
    }
  }
  return true;
}

void Session::TickEditors() {
  for (auto& track : mTracks)
    for (auto& insert : track->mInserts)
      if (HostedInstance* plugin = insert->Plugin()) plugin->TickEditor();
}

bool Session::CmdSignal(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string kind = w.size() >= 3 ? w[2].text : "";
  const bool sine = kind == "sine" && w.size() == 5;
  const bool noise = kind == "noise" && w.size() == 4;
  const bool silence = kind == "silence" && w.size() == 3;
  const bool file = kind == "file" && w.size() == 4 && !w[3].text.empty();
  if (!sine && !noise && !silence && !file) {
    *error = Fail(line,
                  "usage: signal TRACK sine FREQ DBFS | signal TRACK noise DBFS | "
                  "signal TRACK silence | signal TRACK file PATH");
    return false;
  }
  double frequency = 0.0;
  if (sine && (!ParseDouble(w[3].text, &frequency) || frequency <= 0.0)) {
    *error = Fail(line, "a frequency is a number of Hz above 0");
    return false;
  }
  double level = 0.0;
  if ((sine || noise) && (!ParseDouble(w[sine ? 4 : 3].text, &level) || level > 24.0)) {
    *error = Fail(line, "a level is a number of dBFS up to 24");
    return false;
  }
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) {
    *error = Fail(line, "unknown track '" + Echo(w[1].text) + "'");
    return false;
  }
  std::unique_ptr<TrackSignal> signal;
  std::string message;
  if (sine) {
    signal = std::make_unique<SineSignal>(frequency, level, mRate);
    if (!signal->AcceptsRate(mRate, &message)) {
      *error = Fail(line, message);
      return false;
    }
  } else if (noise) {
    signal = std::make_unique<NoiseSignal>(level, static_cast<uint64_t>(track->mIndex));
  } else if (file) {
    auto reader = std::make_unique<FileSignal>();
    if (!reader->Open(w[3].text, mRate, track->mChannels, &message)) {
      *error = Fail(line, message);
      return false;
    }
    signal = std::move(reader);
  }
  track->mSignal = std::move(signal);
  return true;
}

bool Session::CmdOutput(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[2].text.empty()) {
    *error = Fail(line, "usage: output TRACK PATH");
    return false;
  }
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) {
    *error = Fail(line, "unknown track '" + Echo(w[1].text) + "'");
    return false;
  }
  if (const Track* other = WriterOf(w[2].text, track)) {
    *error = Fail(line, "track '" + Echo(other->mName) + "' is writing " + Echo(other->mOutput->Path()));
    return false;
  }
  if (mRate != std::floor(mRate)) {
    *error = Fail(line, "a WAV file needs a whole sample rate, not " + ShortestDecimal(mRate));
    return false;
  }
  std::string message;
  if (track->mOutput) {
    const bool closed = track->mOutput->Close(&message);
    track->mOutput.reset();
    if (!closed) {
      *error = Fail(line, message);
      return false;
    }
  }
  auto output = std::make_unique<WavOutput>();
  if (!output->Open(w[2].text, track->mChannels, static_cast<int>(mRate), &message)) {
    *error = Fail(line, message);
    return false;
  }
  track->mOutput = std::move(output);
  track->mOutputLine = line.number;
  return true;
}

bool Session::CmdBypass(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[1].text.empty() || (w[2].text != "on" && w[2].text != "off")) {
    *error = Fail(line, "usage: bypass NAME on|off");
    return false;
  }
  if (!run) return true;
  Insert* insert = FindInsert(w[1].text);
  if (!insert) {
    *error = Fail(line, "unknown insert '" + Echo(w[1].text) + "'");
    return false;
  }
  insert->SetBypass(w[2].text == "on");
  return true;
}

bool Session::CmdAction(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  long long id = 0;
  if (w.size() < 3 || !ParseInt(w[2].text, &id) || id < std::numeric_limits<int>::min() ||
      id > std::numeric_limits<int>::max()) {
    *error = Fail(line, "usage: action NAME ID (a whole number) [MODS]");
    return false;
  }
  HostedMouseMods mods;
  std::string message;
  if (!ParseMouseMods(w, 3, &mods, &message)) {
    *error = Fail(line, message);
    return false;
  }
  if (!run) return true;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  if (!plugin) {
    *error = Fail(line, message);
    return false;
  }
  plugin->SendAction(static_cast<int>(id), mods);
  return true;
}

bool Session::CloseOutputs(std::string* error) {
  bool closed = true;
  for (auto& track : mTracks) {
    if (!track->mOutput) continue;
    std::string message;
    if (!track->mOutput->Close(&message) && closed) {
      *error = std::to_string(track->mOutputLine) + ": " + message;
      closed = false;
    }
    track->mOutput.reset();
  }
  return closed;
}

void Session::AbandonOutputs() {
  for (auto& track : mTracks) track->mOutput.reset();
}

bool Session::CmdMouse(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string& command = w[0].text;
  // drag and wheel take one number more than click and dblclick.
  const size_t numbers = command == "drag" || command == "wheel" ? 3 : 2;
  const std::string usage =
      command == "drag"    ? "usage: drag NAME X Y DY [shift] [ctrl] [alt] [cmd] [right]"
      : command == "wheel" ? "usage: wheel NAME X Y STEPS [shift] [ctrl] [alt] [cmd] [right]"
                           : "usage: " + command + " NAME X Y [shift] [ctrl] [alt] [cmd] [right]";
  int x = 0, y = 0, amount = 0;
  if (w.size() < 2 + numbers || !ParseWhole(w[2], kMaxCoordinate, &x) ||
      !ParseWhole(w[3], kMaxCoordinate, &y)) {
    *error = Fail(line, usage);
    return false;
  }
  if (command == "drag" && !ParseWhole(w[4], kMaxDragPixels, &amount)) {
    *error = Fail(line, "a drag is a whole number of pixels from -100000 to 100000");
    return false;
  }
  if (command == "wheel" && (!ParseWhole(w[4], kMaxWheelSteps, &amount) || amount == 0)) {
    *error = Fail(line, "a wheel turn is a whole number of steps from -10000 to 10000, not 0");
    return false;
  }
  HostedMouseMods mods;
  std::string message;
  if (!ParseMouseMods(w, 2 + numbers, &mods, &message)) {
    *error = Fail(line, message);
    return false;
  }
  if (!run) return true;
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) {
    *error = Fail(line, message);
    return false;
  }
  if (x < 0 || y < 0 || x >= width || y >= height) {
    *error = Fail(line, "(" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside the editor of '" +
                            Echo(w[1].text) + "' (" + std::to_string(width) + " by " +
                            std::to_string(height) + ")");
    return false;
  }
  // The pointer first moves there, as it does on a desktop before a click or a turn.
  plugin->MouseOver(x, y, mods);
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
  for (int moved = 0; moved != amount; moved += step)
    plugin->MouseDrag(x, y + moved + step, 0, step, mods);
  plugin->MouseUp(x, y + amount, mods);
  return true;
}

bool Session::CmdAnswer(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  std::vector<int> path;
  const bool menu = w.size() == 3 && w[1].text == "menu";
  const bool prompt = w.size() == 3 && w[1].text == "prompt";
  const bool alert = w.size() == 2 && w[1].text == "alert";
  if (!menu && !prompt && !alert) {
    *error = Fail(line, "usage: answer menu ITEM | answer menu dismiss | answer prompt TEXT | "
                        "answer alert");
    return false;
  }
  if (alert) {
    if (run) mAnswers.QueueAlert(line.number, AnswerSaid(line));
    return true;
  }
  if (menu && !ParseMenuAnswer(w[2].text, &path)) {
    *error = Fail(line, "a menu answer is an item index I, I/J for item J of the submenu that "
                        "item I opens, or dismiss");
    return false;
  }
  if (!run) return true;
  if (menu)
    mAnswers.QueueMenu(line.number, AnswerSaid(line), path);
  else
    mAnswers.QueuePrompt(line.number, AnswerSaid(line), w[2].text);
  return true;
}

bool Session::CmdTick(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 1) {
    *error = Fail(line, "usage: tick");
    return false;
  }
  if (run) TickEditors();
  return true;
}

bool Session::CmdEditor(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[2].text.empty()) {
    *error = Fail(line, "usage: editor NAME PATH");
    return false;
  }
  if (!run) return true;
  std::string message;
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) {
    *error = Fail(line, message);
    return false;
  }
  if (const Track* writer = WriterOf(w[2].text, nullptr)) {
    *error = Fail(line, "track '" + Echo(writer->mName) + "' is writing " + Echo(writer->mOutput->Path()));
    return false;
  }
  // The picture goes to PATH.partial, then over PATH: neither may be a folder or a device.
  std::string why;
  if (!MayWriteFile(w[2].text, &why) || !MayWriteFile(w[2].text + ".partial", &why)) {
    *error = Fail(line, "cannot write " + Echo(w[2].text) + ": " + why);
    return false;
  }
  if (!plugin->SaveEditorPng(w[2].text)) {
    *error = Fail(line, "cannot write " + Echo(w[2].text));
    return false;
  }
  return true;
}
