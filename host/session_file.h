#pragma once
// The session host's saved session: a versioned text file of the session's rate and block
// size, its tracks and their inserts in order with their kinds, names and settings, and each
// plug-in insert's state chunk, closed by a checksum of everything before it.
//
//   mevox-session<TAB>1
//   rate<TAB>48000
//   block<TAB>512
//   track<TAB>NAME<TAB>stereo|mono
//   insert<TAB>mevox<TAB>NAME<TAB>CHUNK       the chunk as fetched, header included, in hex
//   insert<TAB>gain<TAB>NAME<TAB>DB           NAME empty for an unnamed built-in insert
//   insert<TAB>delay<TAB>NAME<TAB>SAMPLES
//   checksum<TAB>HEX                          64-bit FNV-1a of every byte before this line
//
// Each insert belongs to the track line above it. In a name, "\" is written "\\", a tab
// "\t", a line feed "\n" and a carriage return "\r". Signals, outputs and bypass states are
// not saved.
#include <string>
#include <vector>

struct SavedInsert {
  std::string kind;     // "mevox", "gain" or "delay"
  std::string name;
  std::string setting;  // a built-in insert's dB or samples, as the script gave it
  std::vector<unsigned char> chunk;
};

struct SavedTrack {
  std::string name;
  int channels = 2;
  std::vector<SavedInsert> inserts;
};

struct SavedSession {
  double rate = 48000.0;
  int block = 512;
  std::vector<SavedTrack> tracks;
};

std::string FormatSession(const SavedSession& session);
// False with a message for a file that is not a saved session of this host, is damaged, or
// holds something a script could not have made.
bool ParseSession(const std::string& text, SavedSession* session, std::string* error);

// Written by way of a partial file renamed over path, so path is never left half-written.
bool WriteSessionFile(const std::string& path, const SavedSession& session, std::string* error);
// Reads only a regular file of a size a session can have.
bool ReadSessionFile(const std::string& path, SavedSession* session, std::string* error);
