// The script's command table, and the commands that shape the session: its format, tracks,
// inserts, automation, signals, outputs and renders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "host/delay_insert.h"
#include "host/file_signal.h"
#include "host/gain_insert.h"
#include "host/limits.h"
#include "host/plugin_insert.h"
#include "host/session.h"

namespace {

// The modifier words a pointer or action command may end with.
const char* const kModsUsage = "[shift] [ctrl] [alt] [cmd] [right]";

std::string RenderLimitMessage() {
  return std::string("a render is at most ") + kMaxRenderFramesText + " frames";
}

}  // namespace

// Each row holds the command's word, its usage, a short help text and the member function that
// runs it. The table is built on the first call, because several usages are put together from
// limits at run time, and it lives to the end of the program, so the returned reference stays
// valid. The four pointer commands share CmdMouse.
const std::vector<Session::Command>& Session::Commands() {
  static const std::vector<Command> kCommands = {
      {"rate", "rate N (" + ShortestDecimal(kMinRate) + " to " + ShortestDecimal(kMaxRate) + ")",
       "the session's sample rate in Hz", &Session::CmdRate},
      {"block", "block N (1 to " + std::to_string(kMaxBlock) + ")", "the block size in frames",
       &Session::CmdBlock},
      {"track", "track NAME stereo|mono", "a new track, rendered after those before it",
       &Session::CmdTrack},
      {"insert",
       "insert TRACK mevox NAME | insert TRACK gain DB [NAME] | insert TRACK delay N [NAME]",
       "a Mevox instance, a plain gain or an unreported delay at the end of the track",
       &Session::CmdInsert},
      {"remove", "remove NAME", "takes a named insert out", &Session::CmdRemove},
      {"bypass", "bypass NAME on|off", "the host's master bypass of an insert",
       &Session::CmdBypass},
      {"set", "set NAME PARAM VALUE", "automation of a parameter (by index or quoted name)",
       &Session::CmdSet},
      {"signal",
       "signal TRACK sine FREQ DBFS | signal TRACK noise DBFS | signal TRACK silence | "
       "signal TRACK file PATH",
       "what the track plays: a sine (peak), noise (RMS), silence or an audio file",
       &Session::CmdSignal},
      {"output", "output TRACK PATH", "writes the track's output from here on to a WAV file",
       &Session::CmdOutput},
      {"render", "render N blocks | render S s", "renders every track, in order",
       &Session::CmdRender},
      {"print",
       "print table | print NAME params | print NAME param PARAM | print NAME levels | "
       "print NAME tooltip | print NAME displays | print NAME controls | print NAME identity | "
       "print NAME about",
       "prints the link table, or what an instance shows or holds", &Session::CmdPrint},
      {"action", "action NAME ID (a whole number) [MODS]",
       "sends an action id as the editor's action controls do", &Session::CmdAction},
      {"click", std::string("click NAME X Y ") + kModsUsage, "a click at a pixel of the editor",
       &Session::CmdMouse},
      {"dblclick", std::string("dblclick NAME X Y ") + kModsUsage, "a double click",
       &Session::CmdMouse},
      {"drag", std::string("drag NAME X Y DY ") + kModsUsage,
       "a press, DY pixels of vertical drag (negative upward), a release", &Session::CmdMouse},
      {"wheel", std::string("wheel NAME X Y STEPS ") + kModsUsage,
       "a turn of the wheel (positive upward)", &Session::CmdMouse},
      {"answer", "answer menu ITEM | answer menu dismiss | answer prompt TEXT | answer alert",
       "how the next popup menu, text entry or alert is answered", &Session::CmdAnswer},
      {"tick", "tick", "one redraw tick of every editor", &Session::CmdTick},
      {"editor", "editor NAME PATH", "paints the instance's editor into a PNG file",
       &Session::CmdEditor},
      {"save", "save PATH", "writes the session to a file", &Session::CmdSave},
      {"load", "load PATH", "replaces every track by a saved session's", &Session::CmdLoad},
      {"compare", "compare NAME PATH",
       "prints equal or different: the instance's state against its state saved in PATH",
       &Session::CmdCompare},
  };
  return kCommands;
}

// Every track is asked before anything changes, so a refusal by the last one leaves the rate and
// all tracks as they were.
bool Session::CmdRate(const ScriptLine& line, bool run, std::string* error) {
  double rate = 0.0;
  if (line.words.size() != 2 || !ParseDouble(line.words[1].text, &rate) || rate < kMinRate ||
      rate > kMaxRate)
    return Usage(line, error);
  // Setting the rate already in force succeeds without looking at the tracks, even while one of
  // them is writing a file.
  if (!run || rate == mRate) return true;
  for (auto& track : mTracks) {
    std::string message;
    // A track without a signal plays silence and takes any rate.
    if (track->mSignal && !track->mSignal->AcceptsRate(rate, &message))
      return LineError(line.number, "track '" + Echo(track->mName) + "': " + message, error);
    // A WAV file has one rate from its first sample to its last.
    if (track->mOutput)
      return LineError(line.number,
                       Writing(*track) + " at " + ShortestDecimal(mRate) + " Hz", error);
  }
  // The new rate must be stored first, since ApplyFormat takes no arguments and works from the
  // members.
  mRate = rate;
  ApplyFormat();
  return true;
}

// The number is read as a long long and held to 1 to kMaxBlock before it is narrowed to int.
// Unlike a change of rate, a change of block is allowed while a track writes its output: a WAV
// file is opened with channels and a rate, not a block size.
bool Session::CmdBlock(const ScriptLine& line, bool run, std::string* error) {
  long long block = 0;
  if (line.words.size() != 2 || !ParseInt(line.words[1].text, &block) || block < 1 ||
      block > kMaxBlock)
    return Usage(line, error);
  if (!run) return true;
  if (block != mBlock) {
    mBlock = static_cast<int>(block);
    ApplyFormat();
  }
  return true;
}

bool Session::CmdTrack(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 3 || (line.words[2].text != "stereo" && line.words[2].text != "mono"))
    return Usage(line, error);
  // A saved session could not give the track back.
  if (line.words[1].text.empty())
    return LineError(line.number, "a track's name cannot be empty", error);
  if (!run) return true;
  const std::string& name = line.words[1].text;
  // Checked only in the run, because only then do the tracks of earlier lines exist.
  if (FindTrack(name))
    return LineError(line.number, TakenName("track", name), error);
  auto track = std::make_unique<Track>();
  track->mName = name;
  // The position at creation. CmdSignal passes it to NoiseSignal, so tracks with different indices
  // give it different numbers.
  track->mIndex = static_cast<int>(mTracks.size());
  track->mChannels = line.words[2].text == "stereo" ? 2 : 1;
  // One buffer per channel, each a whole block long and zeroed: a stereo track at a block of 512
  // gets two vectors of 512 floats.
  track->mBuffers.assign(static_cast<size_t>(track->mChannels),
                         std::vector<float>(static_cast<size_t>(mBlock), 0.0f));
  mTracks.push_back(std::move(track));
  return true;
}

// The form, the numbers and an empty name are judged in both passes; whether the track exists and
// the name is free only in the run. The insert is built and set up completely before it joins the
// track, so a refusal on the way leaves the track unchanged.
bool Session::CmdInsert(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string kind = w.size() >= 3 ? w[2].text : "";
  // A plug-in must be named, which makes exactly four words. A gain or a delay has its setting as
  // word 3 and may have a name as word 4.
  const bool plugin = kind == "mevox" && w.size() == 4;
  const bool builtIn = (kind == "gain" || kind == "delay") && (w.size() == 4 || w.size() == 5);
  if (!plugin && !builtIn) return Usage(line, error);
  double gainDb = 0.0;
  if (kind == "gain" &&
      (!ParseDouble(w[3].text, &gainDb) || gainDb < -kMaxGainDb || gainDb > kMaxGainDb))
    return LineError(line.number, "a gain is " + GainRangeText(), error);
  long long delay = 0;
  if (kind == "delay" && (!ParseInt(w[3].text, &delay) || delay < 0 || delay > kMaxDelayFrames))
    return LineError(line.number, "a delay is " + DelayRangeText(), error);
  // A name left out stays empty and is allowed for a gain or a delay, which then cannot be removed
  // or bypassed by name. A name given as "" is refused just below.
  const std::string name = plugin ? w[3].text : w.size() == 5 ? w[4].text : "";
  if ((plugin || w.size() == 5) && name.empty())
    return LineError(line.number, "an insert's name cannot be empty", error);
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) return LineError(line.number, UnknownName("track", w[1].text), error);
  // FindInsert is not told the track, so a name is unique in the whole session, as remove, bypass
  // and set need: they give no track either.
  if (!name.empty() && FindInsert(name))
    return LineError(line.number, TakenName("insert", name), error);
  std::unique_ptr<Insert> insert;
  if (plugin) {
    // An empty string means the channel count is accepted. Asking before the instance is created
    // leaves nothing to destroy on a refusal.
    const std::string refused = RefusedConfiguration(track->mChannels);
    if (!refused.empty()) return LineError(line.number, refused, error);
    HostedInstance* instance = mBundle->CreateInstance();
    if (!instance) return LineError(line.number, "the plug-in could not be created", error);
    // The same mAnswers that CmdPrintPlugin reads the About text from; without it the editor's
    // menus and alerts would not reach the script's answers.
    instance->SetEditorDelegate(&mAnswers);
    // Until the PluginInsert exists nothing owns the instance, so a failed allocation has to
    // destroy it here. From then on the insert's destructor does so, and destroying it anywhere
    // else would do it twice.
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
  // The setting is kept as the script wrote it, not as the parsed number, so "-6.0" stays "-6.0".
  insert->mSetting = plugin ? "" : w[3].text;
  // Comes before the insert joins the track, so that it never gets a block to render without
  // knowing the block size, channels and rate.
  insert->SetUp(mBlock, track->mChannels, mRate);
  track->mInserts.push_back(std::move(insert));
  return true;
}

// An empty name is refused because unnamed inserts carry an empty mName, and "" would take out the
// first of them.
bool Session::CmdRemove(const ScriptLine& line, bool run, std::string* error) {
  if (line.words.size() != 2 || line.words[1].text.empty()) return Usage(line, error);
  if (!run) return true;
  for (auto& track : mTracks) {
    auto& inserts = track->mInserts;
    auto it = std::find_if(inserts.begin(), inserts.end(),
                           [&](const auto& i) { return i->mName == line.words[1].text; });
    if (it != inserts.end()) {
      // Erasing destroys the insert, and for a plug-in its instance with it. The return follows at
      // once, since the iterator is no longer valid and a name occurs only once.
      inserts.erase(it);
      return true;
    }
  }
  return LineError(line.number, UnknownName("insert", line.words[1].text), error);
}

// Reaches any named insert, built-in or plug-in, through the virtual SetBypass. An empty name is
// refused for the same reason as in CmdRemove.
bool Session::CmdBypass(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[1].text.empty() || (w[2].text != "on" && w[2].text != "off"))
    return Usage(line, error);
  if (!run) return true;
  Insert* insert = FindInsert(w[1].text);
  if (!insert) return LineError(line.number, UnknownName("insert", w[1].text), error);
  insert->SetBypass(w[2].text == "on");
  return true;
}

bool Session::CmdSet(const ScriptLine& line, bool run, std::string* error) {
  double value = 0.0;
  const auto& w = line.words;
  // Catches a parameter name with blanks given without quotes. "set eq Low Gain 3" has five words
  // and ends in a number, so words 2 to 3 are shown quoted as one. When the last word is no number
  // the guess would be weak, and the usage is given instead.
  if (w.size() > 4 && !w[2].quoted && ParseDouble(w.back().text, &value))
    return LineError(line.number, QuoteNameHint(line, 2, w.size() - 2), error);
  if (w.size() != 4) return Usage(line, error);
  if (!ParseDouble(line.words[3].text, &value))
    return LineError(line.number, "value '" + Echo(line.words[3].text) + "' is not a number",
                     error);
  if (!run) return true;
  std::string message;
  HostedInstance* plugin = FindPlugin(line.words[1].text, &message);
  // Without a plug-in the index becomes -1 and the reason from FindPlugin stays in message, so one
  // check below serves both failures.
  const int index = plugin ? FindParam(plugin, line.words[2], &message) : -1;
  if (index < 0) return LineError(line.number, message, error);
  // Parameters are numbered from 0 but addressed as controls from kHostedFirstParamControl on, so
  // parameter 3 is that constant plus 3. The value is passed on as given, with no range check
  // here.
  plugin->SetControl(kHostedFirstParamControl + index, value);
  return true;
}

// The new signal is built and accepted before the track is touched, so after a refusal the track
// goes on playing what it played before.
bool Session::CmdSignal(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  const std::string kind = w.size() >= 3 ? w[2].text : "";
  const bool sine = kind == "sine" && w.size() == 5;
  const bool noise = kind == "noise" && w.size() == 4;
  const bool silence = kind == "silence" && w.size() == 3;
  const bool file = kind == "file" && w.size() == 4 && !w[3].text.empty();
  if (!sine && !noise && !silence && !file) return Usage(line, error);
  double frequency = 0.0;
  if (sine && (!ParseDouble(w[3].text, &frequency) || frequency <= 0.0))
    return LineError(line.number, "a frequency is a number of Hz above 0", error);
  double level = 0.0;
  // The level is word 4 for a sine, after its frequency, and word 3 for noise. Only the upper end
  // is limited; a very low level is accepted.
  if ((sine || noise) && (!ParseDouble(w[sine ? 4 : 3].text, &level) || level > kMaxSignalDbfs))
    return LineError(line.number,
                     "a level is a number of dBFS up to " + ShortestDecimal(kMaxSignalDbfs), error);
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) return LineError(line.number, UnknownName("track", w[1].text), error);
  // Stays null for silence, which is how a silent track is stored; code that uses mSignal has to
  // allow for that.
  std::unique_ptr<TrackSignal> signal;
  std::string message;
  if (sine) {
    signal = std::make_unique<SineSignal>(frequency, level, mRate);
    // The frequency is tested against the rate only here, because the session's rate is not
    // settled until the run reaches this line.
    if (!signal->AcceptsRate(mRate, &message)) return LineError(line.number, message, error);
  } else if (noise) {
    signal = std::make_unique<NoiseSignal>(level, static_cast<uint64_t>(track->mIndex));
  } else if (file) {
    // A file an output writes is not whole yet, and will be replaced.
    if (const Track* writer = WriterOfPlayed(w[3].text))
      return LineError(line.number, Writing(*writer), error);
    // Held as a FileSignal until Open has succeeded, then handed over as a plain TrackSignal.
    auto reader = std::make_unique<FileSignal>();
    if (!reader->Open(w[3].text, mRate, track->mChannels, &message))
      return LineError(line.number, message, error);
    signal = std::move(reader);
  }
  // Signal, path and places change together. For anything but a file the last two are emptied, so
  // that a file the track no longer plays does not still count as in use.
  track->mSignal = std::move(signal);
  track->mPlayedPath = file ? w[3].text : "";
  track->mPlayedPlaces = file ? PlacesOf(w[3].text) : std::vector<WriteTarget>();
  return true;
}

// The output starts with what is rendered after this line. A second output on the same track ends
// the first file and begins another.
bool Session::CmdOutput(const ScriptLine& line, bool run, std::string* error) {
  const auto& w = line.words;
  if (w.size() != 3 || w[2].text.empty()) return Usage(line, error);
  if (!run) return true;
  Track* track = FindTrack(w[1].text);
  if (!track) return LineError(line.number, UnknownName("track", w[1].text), error);
  // Another track's output, or a file a track plays (its own included): the user's input.
  const std::string inUse = InUse(w[2].text, track);
  if (!inUse.empty()) return LineError(line.number, inUse, error);
  // Open takes the rate as an int, so 44100.5 would be cut to 44100 and the file would play at a
  // slightly wrong speed.
  if (mRate != std::floor(mRate))
    return LineError(line.number,
                     "a WAV file needs a whole sample rate, not " + ShortestDecimal(mRate), error);
  std::string message;
  // The old file is closed before the new one is opened, and its output is dropped even when
  // closing fails. After a failure here or in Open the track therefore has no output, rather than
  // its former one.
  if (track->mOutput) {
    const bool closed = track->mOutput->Close(&message);
    track->mOutput.reset();
    if (!closed) return LineError(line.number, message, error);
  }
  auto output = std::make_unique<WavOutput>();
  if (!output->Open(w[2].text, track->mChannels, static_cast<int>(mRate), &message))
    return LineError(line.number, message, error);
  track->mOutput = std::move(output);
  track->mOutputLine = line.number;
  return true;
}

// Turns blocks or seconds into a number of frames, then renders whole blocks in slices and what is
// left as one shorter block. An amount of 0 is valid and renders nothing.
bool Session::CmdRender(const ScriptLine& line, bool run, std::string* error) {
  double amount = 0.0;
  if (line.words.size() != 3 || !ParseDouble(line.words[1].text, &amount) || amount < 0.0 ||
      (line.words[2].text != "blocks" && line.words[2].text != "s"))
    return Usage(line, error);
  const bool blocks = line.words[2].text == "blocks";
  if (blocks && amount != std::floor(amount))
    return LineError(line.number, "a number of blocks is whole", error);
  // The frames at the smallest block and the lowest rate: beyond the limit at any format.
  const double leastFrames = blocks ? amount : std::round(amount * kMinRate);
  long long frames = 0;
  // The first test needs no format and so also works in the check before the run. In the run the
  // second one uses the actual block and rate and overwrites frames with the real count, for
  // example 24000 for 0.5 s at 48000 Hz. ToCount refuses a value over the limit before converting
  // it.
  if (!ToCount(leastFrames, kMaxRenderFrames, &frames) ||
      (run &&
       !ToCount(blocks ? amount * mBlock : std::round(amount * mRate), kMaxRenderFrames, &frames)))
    return LineError(line.number, RenderLimitMessage(), error);
  if (!run) return true;
  // One second at 48000 Hz with blocks of 512 gives 93 whole blocks, which are 47616 frames, and a
  // rest of 384.
  const long long whole = frames / mBlock;
  const int rest = static_cast<int>(frames % mBlock);
  std::string message;
  // Both are reset for each render, since ReportProgress measures its delay from the start and
  // decides by mReported whether this is the first report.
  mRenderStart = std::chrono::steady_clock::now();
  mReported = false;
  // In slices, so that a long render can say how far it got.
  constexpr long long kSliceBlocks = 64;
  bool rendered = true;
  for (long long done = 0; rendered && done < whole;) {
    // The last slice is cut to what remains: 93 blocks are rendered as 64 and then 29.
    const long long slice = std::min(kSliceBlocks, whole - done);
    rendered = RenderBlocks(slice, mBlock, &message);
    done += slice;
    if (rendered && mProgress) ReportProgress(line.number, done * mBlock, frames);
  }
  // The partial block comes last and only when all slices succeeded; RenderBlocks is told its
  // shorter length in place of mBlock.
  if (rendered && rest != 0) rendered = RenderBlocks(1, rest, &message);
  // Reports rewrite one line without ending it, so the line end is written here, also after a
  // failed render, to keep the error message off that line. When nothing was reported nothing is
  // written, and mProgress, which may be null, is not touched.
  if (mReported) {
    // The slices' last report was of the whole when no partial block followed.
    if (rendered && rest != 0) ReportProgress(line.number, frames, frames);
    *mProgress << '\n';
    mProgress->flush();
  }
  if (!rendered) return LineError(line.number, message, error);
  return true;
}

// A null stream turns progress off. The stream is not owned and must outlive the renders that
// report to it. A render that takes less than afterSeconds shows nothing.
void Session::ShowProgress(std::ostream* to, double afterSeconds) {
  mProgress = to;
  mProgressAfter = afterSeconds;
}

// Expects mProgress to be set and total to be above 0; CmdRender sees to both, as it calls only
// after rendering some frames.
void Session::ReportProgress(int line, long long done, long long total) {
  using Seconds = std::chrono::duration<double>;
  // A steady clock, so that a change of the system time neither hides reports nor hurries them.
  const auto now = std::chrono::steady_clock::now();
  if (Seconds(now - mRenderStart).count() < mProgressAfter) return;
  // A few reports a second are enough to watch; the last one always shows.
  if (mReported && done < total && Seconds(now - mLastReport).count() < 0.2) return;
  mLastReport = now;
  mReported = true;
  char text[160];
  // The leading carriage return puts each report over the one before. Within a render done only
  // grows, so a later text is not shorter and leaves no old characters behind. With 48000 of 96000
  // frames at 48000 Hz it reads "rendered 1.0 of 2.0 s (50%)"; the cast drops the fraction, so
  // 99.9 shows as 99.
  std::snprintf(text, sizeof text, "\rline %d: rendered %.1f of %.1f s (%d%%)", line,
                static_cast<double>(done) / mRate, static_cast<double>(total) / mRate,
                static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)));
  *mProgress << text;
  // The text has no line end, so a buffered stream could hold it back until the render is over.
  mProgress->flush();
}
