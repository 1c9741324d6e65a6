/*
 * Runs a fixed script through a Session, reloads what it saved, and turns the printed lines and
 * the rendered WAV into a summary and a report. The list from Steps is the shared plan: its lines
 * make up the script, its printed counts cut the output back into steps, and its second flags pick
 * the rows of the display table. Script, counts and measuring windows therefore have to change
 * together.
 */
#include "host/default_session.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "host/files.h"
#include "host/limits.h"
#include "host/script.h"
#include "host/session.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kInputDbfs = -20.0;

// Pixels of the Receiver's editor that the session clicks.
constexpr const char* kLatencyButton = "255 73";
constexpr const char* kMatchManual = "149 504";
constexpr const char* kMatchAuto = "224 504";
constexpr const char* kAbSwitch = "259 301";
constexpr const char* kDeltaSwitch = "389 279";
constexpr const char* kStoreButton = "313 567";
constexpr const char* kSnapshot1 = "138 567";
constexpr const char* kSnapshot3 = "218 567";

// Stretches of the Receiver's output, in seconds of the file: matched (the short-term window
// full, the gain following it, and the 5 s fade-in after the measurement, which takes about
// 0.4 s here, over), the A/B switch on the pre-FX side, delta monitoring. Each starts a little
// after its click.
constexpr double kMatchedFrom = 5.5, kMatchedTo = 6.0;
// At the A/B click the script has rendered 1 + 5 = 6 seconds, and at the delta click two more, 8.
// A second added or removed before them shifts these windows.
constexpr double kInputFrom = 6.25, kInputTo = 8.0;
constexpr double kDeltaFrom = 8.25, kDeltaTo = 10.0;

// One part of the script: its lines, what the report says of it, and how many lines it prints.
struct Step {
  std::string lines;
  std::string event;  // a rendered second's happening; empty for the rest
  // Has to equal the number of lines the step really prints, because RunDefaultSession cuts the
  // output by it.
  int printed = 0;
  bool second = false;  // renders one second and prints the six displays
};

std::string Click(const char* at) { return std::string("click Receiver ") + at + "\n"; }

// The steps that render no second print five lines in all, which RunDefaultSession reads by
// position: the latency, the levels, then the stored difference three times. A new print among
// them moves those positions.
std::vector<Step> Steps() {
  // The gain and the delay stand between Sender and Receiver, so what the Receiver finds can be
  // set against the constants they were made from.
  const std::string chain =
      "rate " + ShortestDecimal(kRate) + "\nblock 512\ntrack Main stereo\nsignal Main noise " +
      ShortestDecimal(kInputDbfs) + "\ninsert Main mevox Sender\ninsert Main gain " +
      ShortestDecimal(kDefaultChainGainDb) + "\ninsert Main delay " +
      std::to_string(kDefaultChainDelay) + "\ninsert Main mevox Receiver\noutput Main " +
      kDefaultOutputWav + "\n";
  const auto second = [](const std::string& event) {
    return Step{"render 1 s\nprint Receiver displays\n", event, 6, true};
  };
  // Only its lines are used, three times within the snapshot step, which is why that step declares
  // 3 printed lines.
  const Step gain{"print Receiver param GainDiff_store\n", "", 1, false};
  std::vector<Step> steps = {
      {std::string("# A stereo track of noise: Sender, +6 dB, 300 samples of delay nobody "
                   "reports, Receiver.\n") + chain, "", 0, false},
      {"# The latency button (PDC): the Receiver finds the chain's delay with an impulse.\n" +
           Click(kLatencyButton), "", 0, false},
      second("PDC clicked: latency measured"),
      {"print Receiver param Latency\n# Automatic match.\n" + Click(kMatchAuto), "", 1, false},
      second("automatic match"), second(""), second(""), second(""), second(""),
      {"print Receiver levels\n# A/B to the pre-FX side.\n" + Click(kAbSwitch), "", 1, false},
      second("A/B: pre-FX side"), second(""),
      {"# Back to the post-FX side, then delta monitoring.\n" + Click(kAbSwitch) +
           Click(kDeltaSwitch), "", 0, false},
      second("delta monitoring"), second(""),
      {"# Delta off.\n" + Click(kDeltaSwitch), "", 0, false},
      second("A/B: post-FX side, matched"),
      {"# Snapshot 1 stores the match; in manual match, snapshot 3 (empty) and snapshot 1 "
       "recalled.\n" + gain.lines + Click(kStoreButton) + Click(kMatchManual) +
           Click(kSnapshot3) + gain.lines + Click(kSnapshot1) + gain.lines,
       "", 3, false},
      second("manual match, snapshot 1 recalled"),
      {std::string("editor Sender ") + kDefaultSenderPng + "\neditor Receiver " +
           kDefaultReceiverPng + "\nsave " + kDefaultSessionFile + "\n",
       "", 0, false},
  };
  return steps;
}

// Loads the saved session again: the state of both instances before and after, then their
// comparison with the file.
std::string ReloadScript() {
  const std::string file = kDefaultSessionFile;
  // The first two printouts have to match the two after the load line for line, and each compare
  // adds one line at the end; RunDefaultSession checks that shape.
  return "print Sender params\nprint Receiver params\nload " + file +
         "\nprint Sender params\nprint Receiver params\ncompare Sender " + file +
         "\ncompare Receiver " + file + "\n";
}

// A newline at the very end adds no empty entry, so the size is the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An empty field between two tabs is kept, so the fields after it hold their positions.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The field of a printed line as a number; NaN when it is not one.
double NumberField(const std::string& line, size_t index) {
  // Fields count from zero, so index 2 is the third one; a line too short for the index gives NaN
  // as well.
  const std::vector<std::string> fields = Fields(line);
  double value = NAN;
  if (index >= fields.size() || !ParseDouble(fields[index], &value)) return NAN;
  return value;
}

bool Split(const std::string& text, std::vector<ScriptLine>* lines, std::string* error) {
  int line = 0;
  if (SplitScript(text, lines, error, &line)) return true;
  *error = std::to_string(line) + ": " + *error;
  return false;
}

// The RMS level in dBFS of every channel of a WAV file from one time to another.
bool RmsDbfs(const std::string& path, double from, double to, double* dbfs) {
  // libsndfile expects a zero format when a file is opened for reading, so the whole struct starts
  // cleared.
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return false;
  // Times become whole frames, cut toward zero: at 48000 Hz, 5.5 to 6.0 s starts at frame 264000
  // and takes 24000 frames, which in stereo is 48000 samples.
  const sf_count_t first = static_cast<sf_count_t>(from * info.samplerate);
  const sf_count_t frames = static_cast<sf_count_t>((to - from) * info.samplerate);
  std::vector<float> samples(static_cast<size_t>(frames * info.channels));
  // A short read is a failure, since the samples not filled would stay zero and pull the level
  // down.
  const bool read = frames > 0 && sf_seek(file, first, SEEK_SET) == first &&
                    sf_readf_float(file, samples.data(), frames) == frames;
  sf_close(file);
  if (!read) return false;
  // The channels are pooled into one mean square, hence 10 and not 20 times the logarithm. The
  // floor of 1e-30 makes digital silence -300 dBFS instead of minus infinity.
  double sum = 0.0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  *dbfs = 10.0 * std::log10(std::max(sum / static_cast<double>(samples.size()), 1e-30));
  return true;
}

// value with the decimals given, and a sign before a positive one when signed.
std::string Fixed(int decimals, double value, bool sign = false) {
  char text[64];
  if (sign)
    std::snprintf(text, sizeof text, "%+.*f", decimals, value);
  else
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // A value that rounds to zero reads without a sign.
  std::string out = text;
  // With no digit from 1 to 9 every digit shown is zero: -0.04 at one decimal prints as -0.0 and
  // becomes 0.0, while -0.06 stays -0.1.
  if (out.find_first_of("123456789") == std::string::npos && (out[0] == '-' || out[0] == '+'))
    out.erase(0, 1);
  return out;
}

// What the session found.
struct Findings {
  // NaN until it is read, so a value that could not be found does not pass for a measured zero.
  double latency = NAN;
  double gainDiffDb = NAN;
  double matchedDbfs = NAN, inputDbfs = NAN, deltaDbfs = NAN;
  double storedDb = NAN, emptyDb = NAN, recalledDb = NAN;
  bool reloadedEqual = false;
};

std::string SummaryText(const Findings& f) {
  std::string text;
  text += "Chain: gain " + Fixed(1, kDefaultChainGainDb, true) + " dB, delay " +
          std::to_string(kDefaultChainDelay) + " samples (not reported)\n";
  text += "Latency measured: " + Fixed(0, f.latency) + " samples (chain's real delay: " +
          std::to_string(kDefaultChainDelay) + ")\n";
  text += "Gain difference found: " + Fixed(2, f.gainDiffDb) +
          " dB (chain's real gain: " + Fixed(2, kDefaultChainGainDb) + " dB)\n";
  text += "Level after matching: " + Fixed(1, f.matchedDbfs) +
          " dBFS RMS (input: " + Fixed(1, f.inputDbfs) + ")\n";
  text += "Delta, input minus matched output: " + Fixed(1, f.deltaDbfs) + " dBFS RMS\n";
  text += "Snapshot 1: stored " + Fixed(2, f.storedDb) + " dB, recalled " +
          Fixed(2, f.recalledDb) + " dB (after the empty snapshot 3: " +
          Fixed(2, f.emptyDb) + " dB)\n";
  text += std::string("Saved session reloads equal: ") + (f.reloadedEqual ? "yes" : "no") + "\n";
  return text;
}

// The report's table of the six displays, one row a second.
std::string DisplayTable(const std::vector<Step>& steps,
                         const std::vector<std::vector<std::string>>& seconds) {
  // The rows are filled by position, so these heads have to follow the order in which the session
  // prints the displays.
  static const char* const kHeads[6] = {"pre diff", "pre gain", "pre cur",
                                        "pre max",  "post diff", "post gain"};
  std::string text =
      "The Receiver's six level displays at the end of each second (dB; * shown in red):\n\n";
  char row[256];
  std::snprintf(row, sizeof row, "%5s  %-34s", "time", "");
  text += row;
  for (const char* head : kHeads) {
    std::snprintf(row, sizeof row, "%11s", head);
    text += row;
  }
  text += "\n";
  // Counts only the steps that render a second, the same ones for which RunDefaultSession adds an
  // entry to seconds.
  size_t s = 0;
  for (const Step& step : steps) {
    if (!step.second) continue;
    // Three digits, a space and the s fill the five characters of the time head, which keeps the
    // columns aligned; an event of more than 34 characters would push its row to the right.
    std::snprintf(row, sizeof row, "%3zu s  %-34s", s + 1, step.event.c_str());
    text += row;
    for (const std::string& line : seconds[s]) {
      const std::vector<std::string> f = Fields(line);
      // The second field is the text and the third its colour. A blank takes the star's place when
      // the display is not red, so the numbers stay in line; a line of another shape shows as a
      // question mark.
      const std::string shown = f.size() == 3 ? f[1] + (f[2] == "red" ? "*" : " ") : "?";
      std::snprintf(row, sizeof row, "%11s", shown.c_str());
      text += row;
    }
    text += "\n";
    ++s;
  }
  return text;
}

}  // namespace

std::string DefaultSessionScript() {
  std::string text;
  for (const Step& step : Steps()) text += step.lines;
  return text;
}

bool RunDefaultSession(HostedBundle* bundle, const std::string& shownFolder,
                       std::ostream* summary, std::ostream* progress, std::string* error) {
  const std::vector<Step> steps = Steps();
  std::vector<ScriptLine> main, reload;
  if (!Split(DefaultSessionScript(), &main, error) || !Split(ReloadScript(), &reload, error))
    return false;
  // One session runs the script, then (its output file closed) opens what it saved over
  // itself, as a user reopens a session.
  std::ostringstream out;
  std::string printedText;
  {
    Session session(bundle, out);
    session.ShowProgress(progress, kProgressAfterSeconds);
    if (!session.Run(main, error)) return false;
    printedText = out.str();
    // Empties the buffer so the reload's lines are read on their own; the script's lines are
    // already copied.
    out.str("");
    if (!session.Run(reload, error)) return false;
  }
  const std::string reprintedText = out.str();
  Findings found;
  const std::vector<std::string> lines = Lines(printedText);
  std::vector<std::vector<std::string>> seconds;
  std::vector<std::string> others;
  size_t at = 0;
  for (const Step& step : steps) {
    std::vector<std::string> part;
    // Stops at the end of the output, so a run that printed too little gives a short part instead
    // of an index past the last line.
    for (int i = 0; i < step.printed && at < lines.size(); ++i) part.push_back(lines[at++]);
    if (step.second)
      seconds.push_back(part);
    else
      others.insert(others.end(), part.begin(), part.end());
  }
  // Twelve seconds of six displays and five other lines make 77. Lines left over, or other than
  // five in others, mean the positions read below no longer fit.
  if (at != lines.size() || others.size() != 5) {
    *error = "the default session printed " + std::to_string(lines.size()) +
             " lines, not the ones it reads";
    return false;
  }
  found.latency = NumberField(others[0], 2);
  // Taken from the third field of the levels line, whereas the three values below come from the
  // stored parameter.
  found.gainDiffDb = NumberField(others[1], 2);
  found.storedDb = NumberField(others[2], 2);
  found.emptyDb = NumberField(others[3], 2);
  found.recalledDb = NumberField(others[4], 2);
  const std::vector<std::string> again = Lines(reprintedText);
  const size_t half = again.size() >= 2 ? (again.size() - 2) / 2 : 0;
  found.reloadedEqual = again.size() == 2 * half + 2 && half > 0 &&
                        std::equal(again.begin(), again.begin() + half, again.begin() + half) &&
                        again[2 * half] == "equal" && again[2 * half + 1] == "equal";
  // The input level is also measured in the Receiver's output file, in the stretch where its A/B
  // switch is on the pre-FX side.
  if (!RmsDbfs(kDefaultOutputWav, kMatchedFrom, kMatchedTo, &found.matchedDbfs) ||
      !RmsDbfs(kDefaultOutputWav, kInputFrom, kInputTo, &found.inputDbfs) ||
      !RmsDbfs(kDefaultOutputWav, kDeltaFrom, kDeltaTo, &found.deltaDbfs)) {
    *error = std::string("cannot read ") + kDefaultOutputWav + " back";
    return false;
  }

  const std::string findings = SummaryText(found);
  char format[160];
  // The 512 repeats the block line of the script in Steps, so the two have to be changed together.
  std::snprintf(format, sizeof format,
                "Track: stereo white noise at %.1f dBFS RMS, %.0f Hz, blocks of 512 frames\n",
                kInputDbfs, kRate);
  const std::string report = "Mevox default session\n\n" + std::string(format) + findings +
                             "\n" + DisplayTable(steps, seconds) + "\nThe script:\n\n" +
                             DefaultSessionScript() + "\nThe reload:\n\n" + ReloadScript();
  // Written before anything goes to summary, so a report that cannot be written leaves the summary
  // empty.
  if (!WriteWholeFile(kDefaultReport, report, error)) return false;

  *summary << findings << "Files:\n";
  const struct {
    const char* name;
    const char* what;
  } kFiles[] = {
      {kDefaultOutputWav, "the Receiver's output, 32-bit float WAV"},
      {kDefaultSenderPng, "the Sender's editor"},
      {kDefaultReceiverPng, "the Receiver's editor"},
      {kDefaultSessionFile, "the saved session"},
      {kDefaultReport, "the report, with the displays of every second"},
  };
  // shownFolder is joined to the name as it stands, so it has to bring its own trailing slash. It
  // is only shown; the report is written under its bare name.
  for (const auto& file : kFiles) *summary << "  " << shownFolder << file.name << "  (" << file.what << ")\n";
  summary->flush();
  return true;
}
