// Saving, loading and comparing sessions, and what the host reads of the plug-in's identity
// and About box.
#include <algorithm>
#include <memory>

#include "host/delay_insert.h"
#include "host/gain_insert.h"
#include "host/plugin_insert.h"
#include "host/session.h"
#include "host/session_file.h"

namespace {

std::string Fail(const ScriptLine& line, const std::string& message) {
  return std::to_string(line.number) + ": " + message;
}

// Where the help menu lies in the plug-in's editor, and its "About ..." item.
constexpr int kHelpMenuX = 10;
constexpr int kHelpMenuY = 10;
constexpr int kAboutItem = 2;

std::string ConfigurationsText(const HostedIdentity& identity) {
  std::string text;
  for (const auto& c : identity.configurations)
    text += (text.empty() ? "" : " ") + std::to_string(c.first) + "-" + std::to_string(c.second);
  return text.empty() ? "none" : text;
}

}  // namespace

std::string Session::RefusedConfiguration(int channels) const {
  const HostedIdentity identity = mBundle->Identity();
  for (const auto& c : identity.configurations)
    if (c.first == channels && c.second == channels) return "";
  return "the plug-in declares no " + std::to_string(channels) + "-" + std::to_string(channels) +
         " channel configuration (it declares " + ConfigurationsText(identity) + ")";
}

bool Session::CmdSave(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) {
    *error = Fail(line, "usage: save PATH");
    return false;
  }
  if (!run) return true;
  SavedSession saved;
  saved.rate = mRate;
  saved.block = mBlock;
  for (const auto& track : mTracks) {
    SavedTrack savedTrack;
    savedTrack.name = track->mName;
    savedTrack.channels = track->mChannels;
    for (const auto& insert : track->mInserts) {
      SavedInsert savedInsert;
      savedInsert.kind = insert->mKind;
      savedInsert.name = insert->mName;
      savedInsert.setting = insert->mSetting;
      if (HostedInstance* plugin = insert->Plugin()) {
        savedInsert.kind = "mevox";
        if (!plugin->FetchChunk(&savedInsert.chunk)) {
          *error = Fail(line, "the plug-in '" + insert->mName + "' gave no state chunk");
          return false;
        }
      }
      savedTrack.inserts.push_back(std::move(savedInsert));
    }
    saved.tracks.push_back(std::move(savedTrack));
  }
  std::string message;
  if (!WriteSessionFile(line.words[1].text, saved, &message)) {
    *error = Fail(line, message);
    return false;
  }
  return true;
}

bool Session::CmdLoad(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) {
    *error = Fail(line, "usage: load PATH");
    return false;
  }
  if (!run) return true;
  SavedSession saved;
  std::string message;
  if (!ReadSessionFile(line.words[1].text, &saved, &message)) {
    *error = Fail(line, message);
    return false;
  }
  for (const auto& track : mTracks)
    if (track->mOutput) {
      *error = Fail(line, "track '" + track->mName + "' is writing " + track->mOutput->Path() +
                              "; a load replaces every track");
      return false;
    }
  // The new session is built aside and replaces the current one only once all of it stands.
  std::vector<std::unique_ptr<Track>> tracks;
  const auto abandon = [&tracks] {
    for (auto t = tracks.rbegin(); t != tracks.rend(); ++t)
      while (!(*t)->mInserts.empty()) (*t)->mInserts.pop_back();
  };
  for (const SavedTrack& savedTrack : saved.tracks) {
    auto track = std::make_unique<Track>();
    track->mName = savedTrack.name;
    track->mIndex = static_cast<int>(tracks.size());
    track->mChannels = savedTrack.channels;
    track->mBuffers.assign(static_cast<size_t>(track->mChannels),
                           std::vector<float>(static_cast<size_t>(saved.block), 0.0f));
    for (const SavedInsert& savedInsert : savedTrack.inserts) {
      std::unique_ptr<Insert> insert;
      if (savedInsert.kind == "mevox") {
        const std::string refused = RefusedConfiguration(track->mChannels);
        HostedInstance* instance = refused.empty() ? mBundle->CreateInstance() : nullptr;
        if (!instance) {
          abandon();
          *error = Fail(line, "insert '" + savedInsert.name + "': " +
                                  (refused.empty() ? "the plug-in could not be created" : refused));
          return false;
        }
        instance->SetEditorDelegate(&mAnswers);
        insert = std::make_unique<PluginInsert>(mBundle, instance);
      } else if (savedInsert.kind == "gain") {
        double gainDb = 0.0;
        ParseDouble(savedInsert.setting, &gainDb);
        insert = std::make_unique<GainInsert>(gainDb);
      } else {
        long long delay = 0;
        ParseInt(savedInsert.setting, &delay);
        insert = std::make_unique<DelayInsert>(static_cast<int>(delay));
      }
      insert->mName = savedInsert.name;
      insert->mKind = savedInsert.kind;
      insert->mSetting = savedInsert.setting;
      insert->SetUp(saved.block, track->mChannels, saved.rate);
      HostedInstance* plugin = insert->Plugin();
      track->mInserts.push_back(std::move(insert));
      if (plugin && !plugin->RestoreChunk(savedInsert.chunk)) {
        abandon();
        *error = Fail(line, "insert '" + savedInsert.name + "': the plug-in refused its saved state");
        return false;
      }
    }
    tracks.push_back(std::move(track));
  }
  // Inserts go in reverse order of creation, like a host closing its session.
  for (auto t = mTracks.rbegin(); t != mTracks.rend(); ++t)
    while (!(*t)->mInserts.empty()) (*t)->mInserts.pop_back();
  mTracks = std::move(tracks);
  mRate = saved.rate;
  mBlock = saved.block;
  return true;
}

bool Session::CmdCompare(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[1].text.empty() || w[2].text.empty()) {
    *error = Fail(line, "usage: compare NAME PATH");
    return false;
  }
  if (!run) return true;
  std::string message;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  SavedSession saved;
  if (!plugin || !ReadSessionFile(w[2].text, &saved, &message)) {
    *error = Fail(line, message);
    return false;
  }
  const SavedInsert* found = nullptr;
  for (const SavedTrack& track : saved.tracks)
    for (const SavedInsert& insert : track.inserts)
      if (insert.kind == "mevox" && insert.name == w[1].text) found = &insert;
  if (!found) {
    *error = Fail(line, w[2].text + " holds no plug-in insert '" + w[1].text + "'");
    return false;
  }
  bool equal = false;
  if (!plugin->CompareChunk(found->chunk, &equal)) {
    *error = Fail(line, "the plug-in '" + w[1].text + "' refused the saved chunk");
    return false;
  }
  mOut << (equal ? "equal" : "different") << '\n';
  return true;
}

bool Session::CmdPrintPlugin(const ScriptLine& line, bool run, std::string* error) {
  if (!run) return true;
  const auto& w = line.words;
  std::string message;
  if (w[2].text == "identity") {
    if (!FindPlugin(w[1].text, &message)) {
      *error = Fail(line, message);
      return false;
    }
    const HostedIdentity id = mBundle->Identity();
    mOut << "name\t" << id.name << "\nshort name\t" << id.shortName << "\nmaker\t" << id.maker
         << "\nmaker code\t" << id.makerCode << "\nplug-in code\t" << id.pluginCode
         << "\nversion\t" << id.version << "\nchannels\t" << id.channels << "\ncategory\t"
         << id.category << '\n';
    return true;
  }
  int width = 0, height = 0;
  HostedInstance* plugin = FindEditor(w[1].text, &width, &height, &message);
  if (!plugin) {
    *error = Fail(line, message);
    return false;
  }
  // A plain click on the help menu, "About ...", and the alert read and dismissed.
  mAnswers.BeginLook({kAboutItem});
  const HostedMouseMods plain;
  plugin->MouseOver(kHelpMenuX, kHelpMenuY, plain);
  plugin->MouseDown(kHelpMenuX, kHelpMenuY, plain);
  plugin->MouseUp(kHelpMenuX, kHelpMenuY, plain);
  const std::optional<std::string> about = mAnswers.EndLook();
  if (!about) {
    *error = Fail(line, "the editor of '" + w[1].text + "' showed no About box from its help menu");
    return false;
  }
  mOut << *about;
  return true;
}
