#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/script.h"

namespace {

std::string KindProblem(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
}

// The partial files being written, for the signal handler to remove: tables of fixed slots,
// chained, so the handler reads only memory that stays while the process lives, and a table
// added when every slot is taken, so every partial file is listed however many are open. A
// slot is filled, then marked listed; the handler reads only listed slots. Only the main
// thread fills and clears slots and adds tables.
constexpr int kSlotsPerTable = 256;
constexpr size_t kListedPathBytes = 4096;  // PATH_MAX: a longer path cannot be opened
enum SlotState : int { kSlotFree, kSlotFilling, kSlotListed };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
static_assert(std::atomic<void*>::is_always_lock_free, "the signal handler follows the chain");

struct ListedPartial {
  std::atomic<int> state{kSlotFree};
  char path[kListedPathBytes];
};

struct PartialTable {
  ListedPartial slots[kSlotsPerTable];
  std::atomic<PartialTable*> next{nullptr};
};

PartialTable gListedPartials;

template <typename Visit>
void ForEachSlot(Visit visit) {
  for (PartialTable* table = &gListedPartials; table;
       table = table->next.load(std::memory_order_acquire))
    for (ListedPartial& slot : table->slots) visit(slot);
}

// partial is shorter than kListedPathBytes. Throws std::bad_alloc when a table is needed and
// there is no memory for it.
void ListPartial(const std::string& partial) {
  for (PartialTable* table = &gListedPartials;;) {
    for (ListedPartial& slot : table->slots) {
      int expected = kSlotFree;
      if (!slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire))
        continue;
      std::memcpy(slot.path, partial.c_str(), partial.size() + 1);
      slot.state.store(kSlotListed, std::memory_order_release);
      return;
    }
    PartialTable* next = table->next.load(std::memory_order_acquire);
    if (!next) {
      // Never freed: the handler may be reading it on another thread.
      next = new PartialTable;
      table->next.store(next, std::memory_order_release);
    }
    table = next;
  }
}

void ForgetPartialFile(const std::string& partial) {
  ForEachSlot([&partial](ListedPartial& slot) {
    if (slot.state.load(std::memory_order_acquire) == kSlotListed && partial == slot.path)
      slot.state.store(kSlotFree, std::memory_order_release);
  });
}

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void RemovePartialsAndDie(int signal) {
  // Only async-signal-safe calls: unlink, sigaction, raise.
  ForEachSlot([](ListedPartial& slot) {
    if (slot.state.load(std::memory_order_acquire) == kSlotListed) unlink(slot.path);
  });
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Blocked while this handler runs: it is delivered, with its default action, on return, so
  // the exit status says which signal ended the process.
  raise(signal);
}

// Random enough that two writers of one folder never pick one name: the name is made
// exclusively, and one that is taken is only drawn again.
uint64_t NextRandom() {
  static uint64_t state = 0;
  if (state == 0) {
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) seed = 0;
    state = seed ^ (static_cast<uint64_t>(getpid()) << 32) ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr size_t kRandomLetters = 8;
constexpr const char kPartialEnd[] = ".partial";
constexpr size_t kPartialEndLength = sizeof kPartialEnd - 1;
constexpr size_t kHashDigits = 16;

// The folder part of path with its slash ("" for a bare name), and the name after it.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}


// What every partial file of the name starts with, before its random letters: "NAME.", or when
// NAME.XXXXXXXX.partial would pass the folder's longest name or the longest path, the start of
// NAME cut between characters and a hash of the whole name, "START.HHHHHHHHHHHHHHHH.", so
// that every name the folder takes has partial files, and the reclaim finds them by the name
// alone. False when not even the hash fits.
bool PartialStem(const std::string& folder, const std::string& name, std::string* stem) {
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t nameMax = limit > 0 ? static_cast<size_t>(limit) : 255;
  const size_t pathMax = kListedPathBytes - 1;
  const size_t tail = kRandomLetters + kPartialEndLength;
  if (name.size() + 1 + tail <= nameMax && folder.size() + name.size() + 1 + tail <= pathMax) {
    *stem = name + ".";
    return true;
  }
  const size_t hashed = 1 + kHashDigits + 1 + tail;
  if (nameMax < hashed || folder.size() + hashed > pathMax) return false;
  size_t keep = std::min({name.size(), nameMax - hashed, pathMax - folder.size() - hashed});
  // Never inside a UTF-8 character, so a message shows the start as it was.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  char hash[kHashDigits + 1];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(name.data(), name.size())));
  *stem = name.substr(0, keep) + "." + hash + ".";
  return true;
}

bool IsPartialOf(const std::string& entry, const std::string& stem) {
  if (entry.size() != stem.size() + kRandomLetters + kPartialEndLength ||
      entry.compare(0, stem.size(), stem) != 0 ||
      entry.compare(entry.size() - kPartialEndLength, kPartialEndLength, kPartialEnd) != 0)
    return false;
  for (size_t i = stem.size(); i < stem.size() + kRandomLetters; ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

std::string RandomPartialName(const std::string& folder, const std::string& stem) {
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  uint64_t bits = NextRandom();
  std::string name = folder + stem;
  for (size_t i = 0; i < kRandomLetters; ++i, bits /= 62) name += kLetters[bits % 62];
  return name + kPartialEnd;
}

// Removes the partial files of stem in folder that no writer holds: a writer holds an exclusive
// lock on its partial file while it lives, however it dies (SIGKILL, a crash, a power cut
// aside), so a lock that can be taken is a dead writer's. Only the user's own regular files
// are opened, and one is removed only while its name still leads to the file locked.
void ReclaimPartialFiles(const std::string& folder, const std::string& stem) {
  DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
  if (!entries) return;
  while (const dirent* entry = readdir(entries)) {
    if (!IsPartialOf(entry->d_name, stem)) continue;
    const std::string path = folder + entry->d_name;
    struct stat named, held;
    if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid())
      continue;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      unlink(path.c_str());
    close(fd);
  }
  closedir(entries);
}

// A new file in folder, locked, that gets its name only once the lock is held, so that no
// reclaim can take a live writer's file for a dead one's: an unnamed file linked in under
// name, given keptMode's permission bits when that is not -1. -1 with errno EEXIST when name
// is taken; any other -1 means the folder makes no unnamed files, and the caller makes the file
// by name instead.
int CreateLockedUnnamed(const std::string& folder, const std::string& name, mode_t mode,
                        int keptMode) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      (keptMode >= 0 && fchmod(fd, static_cast<mode_t>(keptMode)) != 0) ||
      linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    const int failure = errno == EEXIST ? EEXIST : EOPNOTSUPP;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

std::string TooLongForAPartial() {
  return "the path is too long for a partial file beside it";
}

// Every byte of text to fd; false with the reason.
bool WriteAll(int fd, const std::string& text, std::string* why) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *why = put < 0 ? std::strerror(errno) : "the file took no more";
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// Lets the lock go once the partial file is renamed or removed.
void ReleasePartial(PartialFile* partial) {
  if (partial->lock >= 0) close(partial->lock);
  partial->lock = -1;
  partial->path.clear();
}

}  // namespace

bool TargetOf(const std::string& path, WriteTarget* target) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  target->device = st.st_dev;
  target->folder = st.st_ino;
  target->name = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

bool Collide(const WriteTarget& a, const WriteTarget& b) {
  return a.device == b.device && a.folder == b.folder && a.name == b.name;
}

int OpenRegularFile(const std::string& path, int flags, std::string* why) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    *why = known ? KindProblem(st) : std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const std::string& path, std::string* text, std::string* why) {
  const int fd = OpenRegularFile(path, O_RDONLY, why);
  if (fd < 0) return false;
  text->clear();
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *why = std::strerror(errno);
    if (got <= 0) {
      close(fd);
      return got == 0;
    }
    text->append(chunk, static_cast<size_t>(got));
  }
}

bool MayWriteFile(const std::string& path, std::string* why) {
  struct stat st;
  if (path.empty() || path.back() == '/') {
    *why = "it is a folder";
    return false;
  }
  // Not followed: the rename replaces whatever entry stands at the name.
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *why = S_ISLNK(st.st_mode) ? Echo(path) + " is a link" : KindProblem(st);
  return false;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  PartialFile partial;
  const int fd = MayWriteFile(path, &why) ? CreatePartialFile(path, &partial, &why) : -1;
  if (fd < 0) {
    *error = "cannot write " + Echo(path) + ": " + why;
    return false;
  }
  bool written = WriteAll(fd, text, &why);
  // A file system may report a full disk only when the file is closed.
  if (close(fd) != 0 && written) {
    why = std::strerror(errno);
    written = false;
  }
  if (!written) RemovePartialFile(&partial);
  else written = FinishPartialFile(&partial, path, &why);
  if (!written) *error = "cannot write " + Echo(path) + ": " + why;
  return written;
}

int CreatePartialFile(const std::string& path, PartialFile* partial, std::string* why) {
  // A file replaced keeps its permission bits: its partial is made private, then given them.
  struct stat replaced;
  const bool found = lstat(path.c_str(), &replaced) == 0;
  if (!found && errno == ENAMETOOLONG) {
    *why = std::strerror(errno);
    return -1;
  }
  const bool replacing = found && S_ISREG(replaced.st_mode);
  const mode_t mode = replacing ? 0600 : 0666;
  const int keptMode = replacing ? static_cast<int>(replaced.st_mode & 0777) : -1;
  std::string folder, name, stem;
  SplitPath(path, &folder, &name);
  if (!PartialStem(folder, name, &stem)) {
    *why = TooLongForAPartial();
    return -1;
  }
  ReclaimPartialFiles(folder, stem);
  bool unnamed = true;
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = RandomPartialName(folder, stem);
    // Listed before it exists, so a signal between the two cannot leave it; a name drawn
    // again after the create found it taken is another's file only by a chance of 62^-8.
    ListPartial(candidate);
    int fd = unnamed ? CreateLockedUnnamed(folder, candidate, mode, keptMode) : -1;
    if (fd < 0 && unnamed && errno != EEXIST) unnamed = false;
    if (!unnamed) {
      // Named at once, then locked: a reclaim in between would take it, at a chance of a few
      // instructions' time on a file system without unnamed files.
      fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                      (keptMode >= 0 && fchmod(fd, static_cast<mode_t>(keptMode)) != 0))) {
        *why = std::strerror(errno);
        close(fd);
        unlink(candidate.c_str());
        ForgetPartialFile(candidate);
        return -1;
      }
    }
    if (fd < 0) {
      const int failure = errno;
      ForgetPartialFile(candidate);
      if (failure == EEXIST && attempt < 100) continue;
      *why = failure == ENAMETOOLONG ? TooLongForAPartial() : std::strerror(failure);
      return -1;
    }
    // The lock lasts as long as a descriptor of the file is open: this one stays with the
    // partial, whoever closes the other, until it is renamed or removed.
    partial->lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (partial->lock < 0) {
      *why = std::strerror(errno);
      close(fd);
      unlink(candidate.c_str());
      ForgetPartialFile(candidate);
      return -1;
    }
    partial->path = candidate;
    return fd;
  }
}

bool FinishPartialFile(PartialFile* partial, const std::string& path, std::string* why) {
  if (std::rename(partial->path.c_str(), path.c_str()) != 0) {
    *why = std::strerror(errno);
    RemovePartialFile(partial);
    return false;
  }
  ForgetPartialFile(partial->path);
  ReleasePartial(partial);
  return true;
}

void RemovePartialFile(PartialFile* partial) {
  if (partial->path.empty()) return;
  unlink(partial->path.c_str());
  ForgetPartialFile(partial->path);
  ReleasePartial(partial);
}

size_t ListedPartialFiles() {
  size_t listed = 0;
  ForEachSlot([&listed](ListedPartial& slot) {
    listed += slot.state.load(std::memory_order_acquire) == kSlotListed;
  });
  return listed;
}

void RemovePartialFilesOnSignals() {
  for (const int signal : kRemovingSignals) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction removal = {};
    removal.sa_handler = RemovePartialsAndDie;
    // The others wait, so the tables are walked once.
    sigemptyset(&removal.sa_mask);
    for (const int other : kRemovingSignals) sigaddset(&removal.sa_mask, other);
    sigaction(signal, &removal, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

std::vector<WriteTarget> PlacesOf(const std::string& path) {
  std::vector<WriteTarget> places;
  // Each link is followed by its target's name, as an open follows it, so a link to a file
  // that a line writes later leads to that file's place before the file is there. The folders
  // on the way are resolved by TargetOf. As many links as the system follows.
  constexpr int kMaxLinks = 40;
  std::string at = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    WriteTarget place;
    if (!TargetOf(at, &place)) break;
    places.push_back(place);
    char target[kListedPathBytes];
    const ssize_t length = readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) == sizeof target) break;
    std::string next(target, static_cast<size_t>(length));
    const size_t slash = at.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    at = next;
  }
  return places;
}

uint64_t Fnv1a(const char* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}
