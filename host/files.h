#pragma once
// The files a session reads and writes: only regular files (a folder, a device or a FIFO would
// run nothing, never end or never open), and where each written one lands, so that two writers
// of one file are found however the path is spelled.
#include <sys/types.h>

#include <string>
#include <vector>

// A written file's place: its folder's identity and its name there. The host writes PATH by
// way of PATH.partial, renamed when done, so the entry names the file, not the inode under it.
struct WriteTarget {
  dev_t device = 0;
  ino_t folder = 0;
  std::string name;
};

// False when the folder of path cannot be reached.
bool TargetOf(const std::string& path, WriteTarget* target);
// Whether two writers would meet: one's file or partial file is the other's file or partial.
bool Collide(const WriteTarget& a, const WriteTarget& b);
// Where the file at path lies, for a writer that must not replace it while it is read: its entry
// as named and, when links lead elsewhere, the entry they resolve to. Empty when its folder
// cannot be reached.
std::vector<WriteTarget> PlacesOf(const std::string& path);

// Opens path with flags (plus no blocking, so a FIFO cannot stall the open) when it is a
// regular file: the descriptor, or -1 with the reason ("it is a folder", "it is not a regular
// file", or the system's).
int OpenRegularFile(const std::string& path, int flags, std::string* why);
// The whole of a regular file; false with the reason otherwise.
bool ReadRegularFile(const std::string& path, std::string* text, std::string* why);
// False with the reason when path names something other than a regular file; nothing there
// is fine, as a file about to be made.
bool MayWriteFile(const std::string& path, std::string* why);
// Writes text as path.partial and renames it to path, so a failure leaves nothing half-written;
// refuses a path that names something other than a regular file. False with "cannot write
// PATH: REASON".
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);

// Makes partial (a writer's PATH.partial) afresh for writing and lists it for removal on
// SIGINT or SIGTERM: whatever stands at that name is removed first, a folder refused, and the
// file is created exclusively without following a link, so nothing already there (a link, a
// second name of another file) is ever written through. The descriptor, or -1 with the reason.
int CreatePartialFile(const std::string& partial, std::string* why);
// Takes partial off the list, once it has been renamed.
void ForgetPartialFile(const std::string& partial);
// Removes partial and takes it off the list: a writer that gives up.
void RemovePartialFile(const std::string& partial);
// Removes the listed partial files before the process dies of SIGINT or SIGTERM (a signal
// ignored when the program started stays ignored). For the program only: it takes the signals.
void RemovePartialFilesOnInterrupt();
