#include "host/session.h"

#include <algorithm>
#include <cmath>

namespace {

class PluginInsert : public Insert {
 public:
  PluginInsert(HostedBundle* bundle, HostedInstance* instance)
      : mBundle(bundle), mInstance(instance) {}
  ~PluginInsert() override { mBundle->DestroyInstance(mInstance); }
  void Render(float* const* buffers, int frames) override {
    mInstance->Render(buffers, buffers, frames);
  }
  void SetUp(int blockFrames, int channels, double rateHz) override {
    mInstance->SetUp(blockFrames, channels, channels, rateHz);
  }
  HostedInstance* Plugin() override { return mInstance; }
  void SetBypass(bool on) override { mInstance->SetBypass(on); }

 private:
  HostedBundle* mBundle;
  HostedInstance* mInstance;
};

std::string Fail(const ScriptLine& line, const std::string& message) {
  return std::to_string(line.number) + ": " + message;
}

}  // namespace

const char* const kDefaultSession = R"(# A sender and a receiver around an empty chain.
rate 48000
block 512
track Main stereo
insert Main mevox S
insert Main mevox R
render 1 s
print table
print S param 0
print S param 1
print R param 0
print R param 1
print R params
)";

Session::Session(HostedBundle* bundle, std::ostream& out) : mBundle(bundle), mOut(out) {}

Session::~Session() {
  // Inserts go in reverse order of creation, like a host closing its session.
  for (auto t = mTracks.rbegin(); t != mTracks.rend(); ++t)
    while (!(*t)->mInserts.empty()) (*t)->mInserts.pop_back();
}

bool Session::Run(const std::vector<ScriptLine>& lines, std::string* error) {
  for (const ScriptLine& line : lines)
    if (!Execute(line, false, error)) return false;
  for (const ScriptLine& line : lines)
    if (!Execute(line, true, error)) return false;
  mOut.flush();
  return true;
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
  *error = Fail(line, "unknown command '" + command + "'");
  return false;
}

bool Session::CmdRate(const ScriptLine& line, bool run, std::string* error) {
  double rate = 0.0;
  if (line.words.size() != 2 || !ParseDouble(line.words[1].text, &rate) || rate < 8000.0 ||
      rate > 384000.0) {
    *error = Fail(line, "usage: rate N (8000 to 384000)");
    return false;
  }
  if (!run) return true;
  if (rate != mRate) {
    mRate = rate;
    ApplyFormat();
  }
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
  if (line.words.size() != 3 ||
      (line.words[2].text != "stereo" && line.words[2].text != "mono")) {
    *error = Fail(line, "usage: track NAME stereo|mono");
    return false;
  }
  if (!run) return true;
  const std::string& name = line.words[1].text;
  if (FindTrack(name)) {
    *error = Fail(line, "track '" + name + "' exists already");
    return false;
  }
  auto track = std::make_unique<Track>();
  track->mName = name;
  track->mChannels = line.words[2].text == "stereo" ? 2 : 1;
  track->mBuffers.assign(static_cast<size_t>(track->mChannels),
                         std::vector<float>(static_cast<size_t>(mBlock), 0.0f));
  mTracks.push_back(std::move(track));
  return true;
}

bool Session::CmdInsert(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 4 || line.words[2].text != "mevox") {
    *error = Fail(line, "usage: insert TRACK mevox NAME");
    return false;
  }
  if (!run) return true;
  Track* track = FindTrack(line.words[1].text);
  if (!track) {
    *error = Fail(line, "unknown track '" + line.words[1].text + "'");
    return false;
  }
  const std::string& name = line.words[3].text;
  if (FindInsert(name)) {
    *error = Fail(line, "insert '" + name + "' exists already");
    return false;
  }
  HostedInstance* instance = mBundle->CreateInstance();
  if (!instance) {
    *error = Fail(line, "the plug-in could not be created");
    return false;
  }
  auto insert = std::make_unique<PluginInsert>(mBundle, instance);
  insert->mName = name;
  insert->SetUp(mBlock, track->mChannels, mRate);
  track->mInserts.push_back(std::move(insert));
  return true;
}

bool Session::CmdRemove(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2) {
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
  *error = Fail(line, "unknown insert '" + line.words[1].text + "'");
  return false;
}

bool Session::CmdSet(const ScriptLine& line, bool run, std::string* error) {
  double value = 0.0;
  if (line.words.size() != 4) {
    *error = Fail(line, "usage: set NAME PARAM VALUE");
    return false;
  }
  if (!ParseDouble(line.words[3].text, &value)) {
    *error = Fail(line, "value '" + line.words[3].text + "' is not a number");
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
  if (line.words[2].text == "blocks" && amount != std::floor(amount)) {
    *error = Fail(line, "a number of blocks is whole");
    return false;
  }
  if (!run) return true;
  if (line.words[2].text == "blocks") {
    RenderBlocks(static_cast<long long>(amount), mBlock);
  } else {
    const long long frames = std::llround(amount * mRate);
    const long long whole = frames / mBlock;
    const int rest = static_cast<int>(frames % mBlock);
    RenderBlocks(whole, mBlock);
    if (rest > 0) RenderBlocks(1, rest);
  }
  return true;
}

bool Session::CmdPrint(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const bool table = w.size() == 2 && w[1].text == "table";
  const bool params = w.size() == 3 && w[2].text == "params";
  const bool param = w.size() == 4 && w[2].text == "param";
  if (!table && !params && !param) {
    *error = Fail(line, "usage: print table | print NAME params | print NAME param PARAM");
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

Track* Session::FindTrack(const std::string& name) {
  for (auto& track : mTracks)
    if (track->mName == name) return track.get();
  return nullptr;
}

Insert* Session::FindInsert(const std::string& name, Track** owner) {
  for (auto& track : mTracks)
    for (auto& insert : track->mInserts)
      if (insert->mName == name) {
        if (owner) *owner = track.get();
        return insert.get();
      }
  return nullptr;
}

HostedInstance* Session::FindPlugin(const std::string& name, std::string* error) {
  Insert* insert = FindInsert(name);
  if (!insert) {
    *error = "unknown instance '" + name + "'";
    return nullptr;
  }
  if (!insert->Plugin()) {
    *error = "'" + name + "' is not a plug-in instance";
    return nullptr;
  }
  return insert->Plugin();
}

int Session::FindParam(HostedInstance* plugin, const ScriptWord& word, std::string* error) {
  long long index = -1;
  if (!word.quoted && ParseInt(word.text, &index)) {
    if (index >= 0 && index < plugin->NumParams()) return static_cast<int>(index);
    *error = "no parameter " + word.text;
    return -1;
  }
  for (int i = 0; i < plugin->NumParams(); ++i)
    if (plugin->ParamName(i) == word.text) return i;
  *error = "unknown parameter '" + word.text + "'";
  return -1;
}

void Session::ApplyFormat() {
  for (auto& track : mTracks) {
    for (auto& buffer : track->mBuffers) buffer.assign(static_cast<size_t>(mBlock), 0.0f);
    for (auto& insert : track->mInserts) insert->SetUp(mBlock, track->mChannels, mRate);
  }
}

void Session::RenderBlocks(long long blocks, int frames) {
  for (long long b = 0; b < blocks; ++b) {
    for (auto& track : mTracks) {
      float* buffers[2] = {nullptr, nullptr};
      for (int c = 0; c < track->mChannels; ++c) {
        std::fill(track->mBuffers[static_cast<size_t>(c)].begin(),
                  track->mBuffers[static_cast<size_t>(c)].end(), 0.0f);
        buffers[c] = track->mBuffers[static_cast<size_t>(c)].data();
      }
      for (auto& insert : track->mInserts) insert->Render(buffers, frames);
    }
  }
}
