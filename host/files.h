#pragma once
// The files a session reads and writes: only regular files (a folder, a device or a FIFO would
// run nothing, never end or never open), and where each written one lands, so that two writers
// of one file are found however the path is spelled.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A written file's place: its folder's identity and its name there. The host writes PATH by
// way of a partial file beside it, renamed when done, so the entry names the file, not the
// inode under it.
struct WriteTarget {
  dev_t device = 0;
  ino_t folder = 0;
  std::string name;
};

// False when the folder of path cannot be reached.
bool TargetOf(const std::string& path, WriteTarget* target);
// Whether a and b are one entry of one folder.
bool Collide(const WriteTarget& a, const WriteTarget& b);
// Where the file at path lies, for a writer that must not replace it while it is read: its entry
// as named and each entry its links lead to, followed by name, so a link to a file not made yet
// leads to where it will be. Empty when its folder cannot be reached.
std::vector<WriteTarget> PlacesOf(const std::string& path);

// Opens path with flags (plus no blocking, so a FIFO cannot stall the open) when it is a
// regular file: the descriptor, or -1 with the reason ("it is a folder", "it is not a regular
// file", or the system's).
int OpenRegularFile(const std::string& path, int flags, std::string* why);
// The whole of a regular file; false with the reason otherwise.
bool ReadRegularFile(const std::string& path, std::string* text, std::string* why);
// False with the reason when path names something other than a regular file ("it is a
// folder", "it is not a regular file", "PATH is a link": a rename would replace the link, not
// the file it leads to); nothing there is fine, as a file about to be made.
bool MayWriteFile(const std::string& path, std::string* why);
// Writes text by way of a partial file renamed to path, so a failure leaves nothing
// half-written; refuses what MayWriteFile refuses. False with "cannot write PATH: REASON".
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);

// A writer's partial file: its path, and a descriptor holding the exclusive lock (flock) that
// tells a later writer the file is still being written.
struct PartialFile {
  std::string path;
  int lock = -1;
};
// Makes a partial file for path: beside it, under a name no other file has (made exclusively,
// never through a link), so two writers of one file never meet until one renames its whole file
// over the other's. Its name is NAME.XXXXXXXX.partial, XXXXXXXX of its own; for a NAME too long
// for that, the start of NAME and a hash of all of it stand in for NAME. First it removes the
// partial files of the same name whose writers are gone (no lock held), which a kill the host
// cannot catch leaves. It is listed for removal on a fatal signal before it is made, and locked
// until it is renamed or removed. A regular file at path gives the partial its permission bits;
// else the umask does. The descriptor to write and *partial, or -1 with the reason.
int CreatePartialFile(const std::string& path, PartialFile* partial, std::string* why);
// Renames the partial file to path, takes it off the list and lets its lock go; on failure
// removes it, false with the reason.
bool FinishPartialFile(PartialFile* partial, const std::string& path, std::string* why);
// Removes the partial file, takes it off the list and lets its lock go: a writer that gives up.
// Nothing for one already renamed or removed.
void RemovePartialFile(PartialFile* partial);
// How many partial files are listed now.
size_t ListedPartialFiles();
// For the program only (it takes the signals): SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// remove the listed partial files before the process dies of the signal (one ignored when the
// program started stays ignored), and SIGXFSZ is ignored, so a write past the file-size limit
// fails with its reason instead of ending the process.
void RemovePartialFilesOnSignals();

// The 64-bit FNV-1a hash of size bytes: a saved session's checksum, a long name's short form.
uint64_t Fnv1a(const char* data, size_t size);
