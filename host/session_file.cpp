/*
 * Turns a session into tab-separated text and back, and moves that text to and from disk. Writing
 * escapes names, spells plug-in chunks in hex and ends with a hash of the text before it. Parsing
 * goes from coarse to fine: the opening word, the line ends, the checksum, then one record per
 * line into a local session that reaches the caller only once the whole text has passed. The
 * parser compares rate, block and version with the text a save would produce, so a change to the
 * writer needs the matching change in the parser.
 */
#include "host/session_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "host/files.h"
#include "host/limits.h"
#include "host/script.h"

namespace {

constexpr const char* kMagic = "mevox-session";
constexpr int kVersion = 1;
// Far beyond any session a script makes; a larger file is not one.
constexpr long long kMaxFileBytes = 64ll << 20;
// Counts decoded bytes, so a chunk field may run to 2097152 hex digits.
constexpr size_t kMaxChunkBytes = 1 << 20;

// A raw tab in a name would add a field and a raw line feed would split the record. The backslash
// is doubled so that Unescape can tell a name holding a backslash and a "t" from one holding a
// tab.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// False for a field no save writes: a bad escape, or a carriage return left unescaped.
bool Unescape(const std::string& text, std::string* out) {
  // On false, out may hold the part decoded so far, so callers use it only after true.
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') return false;
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    // Steps from the backslash to its letter. In a field of "a" and one backslash, i goes from 1
    // to 2, which is the size, so the dangling escape is refused before text[i] is read.
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *out += '\\'; break;
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

// A name a script line can give: a line ends at a line feed, and a double quote ends a word.
bool ScriptCanName(const std::string& name) {
  // An empty name passes here; ParseSession refuses it separately for tracks and plug-ins and
  // allows it for the built-in inserts.
  return name.find_first_of("\n\"") == std::string::npos;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Capitals are refused because Hex writes lower case, which leaves a chunk just one accepted
// spelling.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unhex(const std::string& text, std::vector<unsigned char>* bytes) {
  // The even length keeps text[i + 1] in range below, and the size is bounded before any byte is
  // stored. Empty text decodes to no bytes and succeeds, so a minimum is the caller's to check.
  if (text.size() % 2 != 0 || text.size() / 2 > kMaxChunkBytes) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // High digit first, as Hex writes it: "3f" gives 3 * 16 + 15 = 63.
    bytes->push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

// Returns one field more than the line has tabs, keeping empty ones: an unnamed gain insert still
// has four fields, the third empty. An empty line gives one empty field, so f[0] exists for
// whatever line ParseSession splits.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

// Kind and setting go out unescaped, so neither may hold a tab or a line end. The kind "mevox"
// alone decides that the last field is the chunk and not the setting.
std::string FormatSession(const SavedSession& session) {
  std::string text = std::string(kMagic) + "\t" + std::to_string(kVersion) + "\n";
  text += "rate\t" + ShortestDecimal(session.rate) + "\n";
  text += "block\t" + std::to_string(session.block) + "\n";
  for (const SavedTrack& track : session.tracks) {
    text += "track\t" + Escape(track.name) + "\t" + (track.channels == 1 ? "mono" : "stereo") + "\n";
    for (const SavedInsert& insert : track.inserts)
      text += "insert\t" + insert.kind + "\t" + Escape(insert.name) + "\t" +
              (insert.kind == "mevox" ? Hex(insert.chunk) : insert.setting) + "\n";
  }
  char checksum[32];
  // Hashes the text up to and including the last record's line feed, before the checksum line is
  // added. Zero padding keeps the digits at sixteen, which ParseSession relies on when it compares
  // the line as text.
  std::snprintf(checksum, sizeof checksum, "%016llx",
                static_cast<unsigned long long>(Fnv1a(text.data(), text.size())));
  return text + "checksum\t" + checksum + "\n";
}

bool ParseSession(const std::string& text, SavedSession* out, std::string* error) {
  const std::string magic = std::string(kMagic) + "\t";
  // A text shorter than the opening word compares unequal, so an empty file is refused here too.
  if (text.compare(0, magic.size(), magic) != 0) {
    *error = "not a saved session of this host";
    return false;
  }
  // A text editor's line ends would otherwise show as a wrong version or checksum.
  const size_t firstEnd = text.find('\n');
  if (firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r') {
    *error = "the saved session's lines end in CR LF; a save ends them in LF alone";
    return false;
  }
  // The last match is wanted because a track named "checksum" also puts this word before a tab.
  // That match sits in mid-line, so if the real checksum line is missing, the test for a preceding
  // line feed refuses it.
  const size_t checksumAt = text.rfind("checksum\t");
  char expected[32];
  if (checksumAt == std::string::npos || (checksumAt > 0 && text[checksumAt - 1] != '\n')) {
    *error = "the saved session is damaged: it has no checksum";
    return false;
  }
  std::snprintf(expected, sizeof expected, "checksum\t%016llx\n",
                static_cast<unsigned long long>(Fnv1a(text.data(), checksumAt)));
  // Compares to the end of the text, so bytes after the checksum line or a lost final line feed
  // count as damage too.
  if (text.compare(checksumAt, std::string::npos, expected) != 0) {
    *error = "the saved session is damaged: its checksum does not match";
    return false;
  }
  // Filled aside, so a refusal leaves *out as it was.
  SavedSession session;
  // Two sets, so a track and an insert may share a name, while an insert's name must be unique
  // across all tracks.
  std::set<std::string> trackNames, insertNames;
  int lineNumber = 0;
  bool sawRate = false, sawBlock = false;
  size_t start = 0;
  while (start < checksumAt) {
    // Always finds an end: the byte before checksumAt is a line feed, so the last record ends
    // there and start lands exactly on checksumAt.
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const std::vector<std::string> f = Fields(line);
    const std::string where = "saved session line " + std::to_string(lineNumber) + ": ";
    long long whole = 0;
    double real = 0.0;
    if (lineNumber == 1) {
      // Only the version's own digits: "1.0" or "01" is no file this host wrote.
      if (f.size() != 2 || f[1] != std::to_string(kVersion)) {
        *error = "the saved session has version " + (f.size() > 1 ? Echo(f[1]) : std::string("?")) +
                 "; this host reads version " + std::to_string(kVersion);
        return false;
      }
      continue;
    }
    // Each field as a save writes it, and nothing else; a refusal names the field and what it
    // takes.
    const auto refuse = [&](const std::string& message) {
      *error = where + message;
      return false;
    };
    const std::string& record = f[0];
    // The field count is part of the match. A known record with the wrong count falls through to
    // the branch near the end that reports the count.
    if (record == "rate" && f.size() == 2) {
      if (sawRate) return refuse("a second rate");
      if (!ParseDouble(f[1], &real) || real < kMinRate || real > kMaxRate)
        return refuse("rate '" + Echo(f[1]) + "' is not a rate from " + ShortestDecimal(kMinRate) +
                      " to " + ShortestDecimal(kMaxRate) + " Hz");
      // The value is in range but may be spelled otherwise: "48000.0" reads as 48000, which a save
      // writes as "48000", so it is refused.
      if (f[1] != ShortestDecimal(real))
        return refuse("rate '" + Echo(f[1]) + "' is not " +
                      (real == std::floor(real) ? "a whole number"
                                                : "the shortest decimal ('" +
                                                      ShortestDecimal(real) + "')") +
                      " as a save writes it");
      session.rate = real;
      sawRate = true;
    } else if (record == "block" && f.size() == 2) {
      if (sawBlock) return refuse("a second block size");
      if (!ParseInt(f[1], &whole) || whole < 1 || whole > kMaxBlock || f[1] != std::to_string(whole))
        return refuse("block '" + Echo(f[1]) + "' is not a whole number from 1 to " +
                      std::to_string(kMaxBlock) + " as a save writes it");
      session.block = static_cast<int>(whole);
      sawBlock = true;
    } else if (record == "track" && f.size() == 3) {
      SavedTrack track;
      if (f[2] != "stereo" && f[2] != "mono")
        return refuse("track '" + Echo(f[1]) + "' is '" + Echo(f[2]) + "', not stereo or mono");
      if (!Unescape(f[1], &track.name) || !ScriptCanName(track.name))
        return refuse("a track name no script can give");
      if (track.name.empty()) return refuse("a track's name cannot be empty");
      // The insertion doubles as the test: second is false when the name was there already.
      if (!trackNames.insert(track.name).second)
        return refuse("the name '" + Echo(track.name) + "' is taken by an earlier track");
      track.channels = f[2] == "stereo" ? 2 : 1;
      session.tracks.push_back(std::move(track));
    } else if (record == "insert" && f.size() == 4) {
      SavedInsert insert;
      insert.kind = f[1];
      insert.setting = f[3];
      // Must come before the append below, since back() on an empty vector is undefined.
      if (session.tracks.empty()) return refuse("an insert before the first track");
      if (!Unescape(f[2], &insert.name) || !ScriptCanName(insert.name))
        return refuse("an insert name no script can give");
      // Unnamed inserts skip the set, so a session may hold several of them.
      if (!insert.name.empty() && !insertNames.insert(insert.name).second)
        return refuse("the name '" + Echo(insert.name) + "' is taken by an earlier insert");
      if (insert.kind == "mevox") {
        if (insert.name.empty()) return refuse("a plug-in insert's name cannot be empty");
        // For a plug-in the last field is the chunk, so its hex text is not kept as a setting.
        insert.setting.clear();
        if (!Unhex(f[3], &insert.chunk) || insert.chunk.size() < 56)
          return refuse("the state chunk of '" + Echo(insert.name) +
                        "' is not a chunk in hex as a save writes it");
      } else if (insert.kind == "gain") {
        // The number is only checked here; the setting stays as text, so saving again repeats it
        // unchanged. CmdLoad converts it later without checking again and relies on this range, as
        // it does for the delay.
        if (!ParseDouble(f[3], &real) || real < -kMaxGainDb || real > kMaxGainDb)
          return refuse("gain '" + Echo(f[3]) + "' is not " + GainRangeText());
      } else if (insert.kind == "delay") {
        if (!ParseInt(f[3], &whole) || whole < 0 || whole > kMaxDelayFrames)
          return refuse("delay '" + Echo(f[3]) + "' is not " + DelayRangeText());
      } else {
        return refuse("insert kind '" + Echo(insert.kind) + "' is not mevox, gain or delay");
      }
      session.tracks.back().inserts.push_back(std::move(insert));
    } else if (record == "rate" || record == "block" || record == "track" || record == "insert") {
      // Reached only with a wrong field count: a block line with a stray tab at its end has three
      // fields instead of two.
      return refuse((record == "insert" ? "an " : "a ") + record + " line of " +
                    std::to_string(f.size()) +
                    " fields, which a save does not write");
    } else {
      return refuse("'" + Echo(record) + "' is not a line of a saved session");
    }
  }
  // Rate and block may stand anywhere after the first line but must both be present. A session
  // without tracks is accepted.
  if (!sawRate || !sawBlock) {
    *error = "the saved session has no rate or no block size";
    return false;
  }
  *out = std::move(session);
  return true;
}

bool WriteSessionFile(const std::string& path, const SavedSession& session, std::string* error) {
  return WriteWholeFile(path, FormatSession(session), error);
}

bool ReadSessionFile(const std::string& path, SavedSession* session, std::string* error) {
  // Opened without blocking and checked, so a FIFO in its place cannot hold the host up.
  std::string why;
  const int fd = OpenRegularFile(path, O_RDONLY, &why);
  if (fd < 0) {
    *error = "cannot read " + Echo(path) + ": " + why;
    return false;
  }
  struct stat info;
  // The size is bounded before the buffer is allocated from it.
  if (fstat(fd, &info) != 0 || info.st_size > kMaxFileBytes) {
    close(fd);
    *error = Echo(path) + " is not a saved session of this host";
    return false;
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = read(fd, &text[done], text.size() - done);
    // A read may deliver less than asked, so the loop continues from done. An interrupted read is
    // retried, while an error or an early end of file stops the loop.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  // Cuts off the zero bytes that were never filled if the loop stopped early, leaving ParseSession
  // to judge what arrived.
  text.resize(done);
  std::string message;
  if (!ParseSession(text, session, &message)) {
    *error = Echo(path) + ": " + message;
    return false;
  }
  return true;
}
