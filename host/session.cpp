// The session model: tracks, their inserts and outputs, the run of a script's lines and the
// render loop with the editors' redraw timer.
#include "host/session.h"

#include <algorithm>
#include <new>

#include "host/files.h"
#include "host/kept_files.h"
#include "host/limits.h"
#include "host/script_names.h"

namespace {

// Answers wait for a following command, so Run treats them apart from the other lines in both of
// its passes.
bool IsAnswer(const ScriptLine& line) { return line.words[0].text == "answer"; }

}  // namespace

Session::Session(HostedBundle* bundle, std::ostream& out) : mBundle(bundle), mOut(out) {}

// Outputs still open are dropped without Close, before any insert goes.
Session::~Session() {
  AbandonOutputs();
  CloseTracks(&mTracks);
}

// Destroys inserts one at a time from the last track's last back to the first track's first: with
// 1, 2 on one track and 3 on the next, the order is 3, 2, 1. Destroying the vectors would not
// promise that order. The tracks themselves stay in the list, emptied of inserts.
void Session::CloseTracks(std::vector<std::unique_ptr<Track>>* tracks) {
  for (auto t = tracks->rbegin(); t != tracks->rend(); ++t)
    while (!(*t)->mInserts.empty()) (*t)->mInserts.pop_back();
}

// Goes through the lines twice: first to check them all with run false, then to carry them out. An
// error found in the first pass therefore stops the script before its first command has run.
bool Session::Run(const std::vector<ScriptLine>& lines, std::string* error) {
  // Once memory has run out, every later call fails with that same message, since the tracks may
  // be left in mixed formats.
  if (!mOutOfMemory.empty()) {
    *error = mOutOfMemory;
    return false;
  }
  const ScriptLine* trailingAnswer = nullptr;  // the first of the answers after the last command
  ScriptNames names(mBundle->Identity(), mRate);
  // The session may already hold tracks and inserts, so the name check starts from these and not
  // from nothing.
  for (const auto& track : mTracks) {
    names.AddTrack(track->mName, track->mSignal != nullptr,
                   track->mOutput ? track->mOutput->Path() : "", track->mPlayedPath);
    for (const auto& insert : track->mInserts) names.AddInsert(insert->mName, insert->Plugin());
  }
  const KeptFiles kept(mScriptPlaces, lines);
  for (const ScriptLine& line : lines) {
    if (!Attempt(line, false, error, &names) || !kept.Check(line, error)) return false;
    // Each command clears the mark, so only answers after the last command remain. For answer,
    // command, answer, answer, the error names the third line.
    if (!IsAnswer(line))
      trailingAnswer = nullptr;
    else if (!trailingAnswer)
      trailingAnswer = &line;
  }
  if (trailingAnswer)
    return LineError(
        trailingAnswer->number,
        "unused answer " + WordsSaid(*trailingAnswer, 1) + ": no command follows to open it",
        error);
  for (const ScriptLine& line : lines)
    if (!Attempt(line, true, error) ||
        (!IsAnswer(line) && !mAnswers.CheckAfterCommand(line.number, error))) {
      AbandonOutputs();
      return false;
    }
  mOut.flush();
  return CloseOutputs(error);
}

// Execute comes first, because the name check reads words by position and relies on the form
// having been checked. The second pass gives no names, so that check is left out.
bool Session::Attempt(const ScriptLine& line, bool run, std::string* error, ScriptNames* names) {
  try {
    return Execute(line, run, error) && (!names || names->Check(line, error));
  } catch (const std::bad_alloc&) {
    // A format change may stop half-way through the tracks, so the session cannot go on.
    LineError(line.number, "out of memory", error);
    mOutOfMemory = *error;
    return false;
  }
}

// The same handler serves both passes and learns from run whether to act or only to check.
bool Session::Execute(const ScriptLine& line, bool run, std::string* error) {
  const std::string& name = line.words[0].text;
  for (const Command& command : Commands())
    if (command.name == name) return (this->*command.handler)(line, run, error);
  return LineError(line.number, "unknown command '" + Echo(name) + "'", error);
}

// Returns false like other line errors, so a caller can return its result directly.
bool Session::Usage(const ScriptLine& line, std::string* error) {
  const std::string& name = line.words[0].text;
  for (const Command& command : Commands())
    if (command.name == name) return LineError(line.number, "usage: " + command.usage, error);
  return LineError(line.number, "unknown command '" + Echo(name) + "'", error);
}

// An empty result means accepted. Input and output counts must both equal channels: if the plug-in
// declares 1-1 and 1-2, two channels are refused with "it declares 1-1 1-2".
std::string Session::RefusedConfiguration(int channels) const {
  const HostedIdentity identity = mBundle->Identity();
  std::string declared;
  for (const auto& c : identity.configurations) {
    if (c.first == channels && c.second == channels) return "";
    declared +=
        (declared.empty() ? "" : " ") + std::to_string(c.first) + "-" + std::to_string(c.second);
  }
  return "the plug-in declares no " + std::to_string(channels) + "-" + std::to_string(channels) +
         " channel configuration (it declares " + (declared.empty() ? "none" : declared) + ")";
}

Track* Session::FindTrack(const std::string& name) {
  for (auto& track : mTracks)
    if (track->mName == name) return track.get();
  return nullptr;
}

// owner may be null, and is set only when the insert is found.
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

std::string Session::Writing(const Track& track) {
  // The leading :: is needed, as the member of the same name would otherwise hide the free
  // function. The track must have an output.
  return ::Writing(track.mName, track.mOutput->Path());
}

// An empty result means the path is free. The writer is exempt from the output test but not from
// the played-file test. ScriptNames::NeedWritable asks the same in the same order, so a change
// here belongs there too.
std::string Session::InUse(const std::string& path, const Track* writer) {
  if (const Track* other = WriterOf(path, writer))
    return Writing(*other);
  WriteTarget target;
  if (!TargetOf(path, &target)) return "";
  for (auto& track : mTracks)
    for (const WriteTarget& place : track->mPlayedPlaces)
      if (Collide(place, target))
        return "track '" + Echo(track->mName) + "' plays " + Echo(track->mPlayedPath);
  return "";
}

// No track is exempt, so the result may be the very track that wants to play the file.
Track* Session::WriterOfPlayed(const std::string& path) {
  for (const WriteTarget& place : PlacesOf(path))
    for (auto& track : mTracks)
      if (track->mOutput && track->mOutput->Meets(place)) return track.get();
  return nullptr;
}

HostedInstance* Session::FindPlugin(const std::string& name, std::string* error) {
  Insert* insert = FindInsert(name);
  if (!insert) {
    *error = UnknownName("instance", name);
    return nullptr;
  }
  if (!insert->Plugin()) {
    *error = NotAPlugin(name);
    return nullptr;
  }
  return insert->Plugin();
}

// Null has two causes, no such plug-in or no editor, and error says which. The size is to be used
// only when the result is not null.
HostedInstance* Session::FindEditor(const std::string& name, int* width, int* height,
                                    std::string* error) {
  HostedInstance* plugin = FindPlugin(name, error);
  if (plugin && !plugin->EditorSize(width, height)) {
    *error = NoEditor(name);
    return nullptr;
  }
  return plugin;
}

// Reads the names from the live instance, while the check before the run uses those the bundle
// declares; both go through the same lookup.
int Session::FindParam(HostedInstance* plugin, const ScriptWord& word, std::string* error) {
  std::vector<std::string> names;
  for (int i = 0; i < plugin->NumParams(); ++i) names.push_back(plugin->ParamName(i));
  return ::FindParam(names, word, error);
}

// Must follow a change of block size or rate, as buffers, signals and inserts each hold their own
// copy of the format.
void Session::ApplyFormat() {
  for (auto& track : mTracks) {
    for (auto& buffer : track->mBuffers) buffer.assign(static_cast<size_t>(mBlock), 0.0f);
    if (track->mSignal) track->mSignal->SetRate(mRate);
    for (auto& insert : track->mInserts) insert->SetUp(mBlock, track->mChannels, mRate);
  }
}

bool Session::RenderBlocks(long long blocks, int frames, std::string* error) {
  for (long long b = 0; b < blocks; ++b) {
    // A plug-in takes a longer block in parts: each part goes through every track before the
    // next, so that a Sender's part reaches its Receiver before the Sender's next part.
    for (int done = 0; done < frames;) {
      // Were the limit 512, a block of 1200 frames would go in parts of 512, 512 and 176. Each
      // part reuses the start of the track buffers.
      const int part = std::min(frames - done, kHostedMaxBlockFrames);
      for (auto& track : mTracks) {
        float* buffers[2] = {nullptr, nullptr};
        for (int c = 0; c < track->mChannels; ++c)
          buffers[c] = track->mBuffers[static_cast<size_t>(c)].data();
        if (track->mSignal) {
          track->mSignal->Fill(buffers, track->mChannels, part);
        } else {
          // Inserts work in place, so without this a track with no signal would feed the last
          // part's result back in.
          for (int c = 0; c < track->mChannels; ++c) std::fill(buffers[c], buffers[c] + part, 0.0f);
        }
        for (auto& insert : track->mInserts) insert->Render(buffers, part);
        if (track->mOutput && !track->mOutput->Write(buffers, part)) {
          *error =
              "cannot write " + Echo(track->mOutput->Path()) + ": " + track->mOutput->Failure();
          return false;
        }
      }
      done += part;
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

bool Session::CloseOutputs(std::string* error) {
  bool closed = true;
  for (auto& track : mTracks) {
    if (!track->mOutput) continue;
    std::string message;
    // Close stands before closed in the condition so that it is called even after an earlier track
    // failed. Only the first failure is reported, against the line number kept with that output.
    if (!track->mOutput->Close(&message) && closed)
      closed = LineError(track->mOutputLine, message, error);
    track->mOutput.reset();
  }
  return closed;
}

// Drops the outputs without calling Close, unlike CloseOutputs, so no error can come back from
// here.
void Session::AbandonOutputs() {
  for (auto& track : mTracks) track->mOutput.reset();
}
