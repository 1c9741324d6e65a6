// Saving, loading and comparing sessions.
#include <algorithm>
#include <memory>

#include "host/delay_insert.h"
#include "host/gain_insert.h"
#include "host/plugin_insert.h"
#include "host/session.h"
#include "host/session_file.h"

// Collects the whole session in memory and writes last, so a plug-in that gives no chunk leaves an
// earlier file at this path untouched.
bool Session::CmdSave(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) return Usage(line, error);
  if (!run) return true;
  // An output's file or a played one would be replaced by the session's text.
  const std::string inUse = InUse(line.words[1].text, nullptr);
  if (!inUse.empty()) return LineError(line.number, inUse, error);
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
        // Set whatever mKind holds, because FormatSession writes the chunk only under this kind.
        savedInsert.kind = "mevox";
        if (!plugin->FetchChunk(&savedInsert.chunk))
          return LineError(line.number,
                           "the plug-in '" + Echo(insert->mName) + "' gave no state chunk", error);
      }
      savedTrack.inserts.push_back(std::move(savedInsert));
    }
    saved.tracks.push_back(std::move(savedTrack));
  }
  std::string message;
  if (!WriteSessionFile(line.words[1].text, saved, &message))
    return LineError(line.number, message, error);
  return true;
}

// Reads and checks the file, builds the tracks aside, then swaps them in. An error on the way
// leaves the current tracks, rate and block size in place. The loaded tracks have no signal and no
// output until later lines give them some.
bool Session::CmdLoad(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) return Usage(line, error);
  // The file is not opened in the form check, so a script may load what one of its own earlier
  // lines saves.
  if (!run) return true;
  SavedSession saved;
  std::string message;
  if (!ReadSessionFile(line.words[1].text, &saved, &message))
    return LineError(line.number, message, error);
  for (const auto& track : mTracks)
    if (track->mOutput)
      return LineError(line.number, Writing(*track) + "; a load replaces every track", error);
  // The new session is built aside and replaces the current one only once all of it stands.
  std::vector<std::unique_ptr<Track>> tracks;
  for (const SavedTrack& savedTrack : saved.tracks) {
    auto track = std::make_unique<Track>();
    track->mName = savedTrack.name;
    // Numbered from 0 in file order. This index is also the track's noise stream, so it follows
    // the saved order and not the numbers of the tracks being replaced.
    track->mIndex = static_cast<int>(tracks.size());
    track->mChannels = savedTrack.channels;
    // Sized by the saved block, since mBlock still holds the old one: a stereo track at block 256
    // gets two buffers of 256 zeros.
    track->mBuffers.assign(static_cast<size_t>(track->mChannels),
                           std::vector<float>(static_cast<size_t>(saved.block), 0.0f));
    for (const SavedInsert& savedInsert : savedTrack.inserts) {
      std::unique_ptr<Insert> insert;
      if (savedInsert.kind == "mevox") {
        const std::string refused = RefusedConfiguration(track->mChannels);
        // No instance is created for a refused channel configuration. Both failures leave instance
        // null, and the message below tells them apart by whether refused is empty.
        HostedInstance* instance = refused.empty() ? mBundle->CreateInstance() : nullptr;
        if (!instance) {
          // Closes the finished tracks built so far; the one under construction is not in the list
          // yet and goes with its unique_ptr on return.
          CloseTracks(&tracks);
          return LineError(line.number,
                           "insert '" + Echo(savedInsert.name) + "': " +
                               (refused.empty() ? "the plug-in could not be created" : refused),
                           error);
        }
        instance->SetEditorDelegate(&mAnswers);
        insert = std::make_unique<PluginInsert>(mBundle, instance);
      } else if (savedInsert.kind == "gain") {
        double gainDb = 0.0;
        // The result needs no check: ParseSession has already accepted this text as a gain in
        // range.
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
      // Uses the saved format, not the session's current one, and comes before the chunk is
      // restored.
      insert->SetUp(saved.block, track->mChannels, saved.rate);
      // Taken before the move on the next line, which leaves insert null.
      HostedInstance* plugin = insert->Plugin();
      track->mInserts.push_back(std::move(insert));
      if (plugin && !plugin->RestoreChunk(savedInsert.chunk)) {
        CloseTracks(&tracks);
        return LineError(
            line.number,
            "insert '" + Echo(savedInsert.name) + "': the plug-in refused its saved state", error);
      }
    }
    tracks.push_back(std::move(track));
  }
  // Nothing after this point refuses the load. The old tracks are closed explicitly because
  // assigning over the vector would not go through the reverse order CloseTracks keeps.
  CloseTracks(&mTracks);
  mTracks = std::move(tracks);
  mRate = saved.rate;
  mBlock = saved.block;
  return true;
}

// Prints "equal" or "different" and succeeds either way; a difference is an answer, not an error
// of the line.
bool Session::CmdCompare(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[1].text.empty() || w[2].text.empty()) return Usage(line, error);
  if (!run) return true;
  std::string message;
  HostedInstance* plugin = FindPlugin(w[1].text, &message);
  SavedSession saved;
  // If the plug-in is not found, the file is not read, so message holds the reason from whichever
  // step failed.
  if (!plugin || !ReadSessionFile(w[2].text, &saved, &message))
    return LineError(line.number, message, error);
  // Points into saved, which must outlive it. Plug-in names are unique in a parsed session, so at
  // most one insert matches.
  const SavedInsert* found = nullptr;
  for (const SavedTrack& track : saved.tracks)
    for (const SavedInsert& insert : track.inserts)
      if (insert.kind == "mevox" && insert.name == w[1].text) found = &insert;
  if (!found)
    return LineError(line.number,
                     Echo(w[2].text) + " holds no plug-in insert '" + Echo(w[1].text) + "'", error);
  bool equal = false;
  // False means the chunk could not be compared at all, which is kept apart from a comparison that
  // found a difference.
  if (!plugin->CompareChunk(found->chunk, &equal))
    return LineError(line.number, "the plug-in '" + Echo(w[1].text) + "' refused the saved chunk",
                     error);
  mOut << (equal ? "equal" : "different") << '\n';
  return true;
}
