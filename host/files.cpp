#include "host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

std::string PartialNameFor(const std::string& path) {
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  uint64_t bits = NextRandom();
  std::string suffix = kPartialSuffixPattern;
  for (size_t i = 1; suffix[i] == 'X'; ++i, bits /= 62) suffix[i] = kLetters[bits % 62];
  return path + suffix;
}

std::string TooLongWithSuffix() {
  return std::string("the name is too long once the partial file's suffix (") +
         kPartialSuffixPattern + ") is added";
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
  std::string why, partial;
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
  if (!written) RemovePartialFile(partial);
  else written = FinishPartialFile(partial, path, &why);
  if (!written) *error = "cannot write " + Echo(path) + ": " + why;
  return written;
}

int CreatePartialFile(const std::string& path, std::string* partial, std::string* why) {
  // A file replaced keeps its permission bits: its partial is made private, then given them.
  struct stat replaced;
  const bool found = lstat(path.c_str(), &replaced) == 0;
  if (!found && errno == ENAMETOOLONG) {
    *why = std::strerror(errno);
    return -1;
  }
  const bool replacing = found && S_ISREG(replaced.st_mode);
  for (int attempt = 0;; ++attempt) {
    const std::string name = PartialNameFor(path);
    if (name.size() >= kListedPathBytes) {
      *why = TooLongWithSuffix();
      return -1;
    }
    // Listed before it exists, so a signal between the two cannot leave it; a name drawn
    // again after the open found it taken is another's file only by a chance of 62^-8.
    ListPartial(name);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        replacing ? 0600 : 0666);
    if (fd < 0) {
      const int failure = errno;
      ForgetPartialFile(name);
      if (failure == EEXIST && attempt < 100) continue;
      *why = failure == ENAMETOOLONG ? TooLongWithSuffix() : std::strerror(failure);
      return -1;
    }
    if (replacing && fchmod(fd, replaced.st_mode & 0777) != 0) {
      *why = std::strerror(errno);
      close(fd);
      RemovePartialFile(name);
      return -1;
    }
    *partial = name;
    return fd;
  }
}

bool FinishPartialFile(const std::string& partial, const std::string& path, std::string* why) {
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    *why = std::strerror(errno);
    RemovePartialFile(partial);
    return false;
  }
  ForgetPartialFile(partial);
  return true;
}

void RemovePartialFile(const std::string& partial) {
  unlink(partial.c_str());
  ForgetPartialFile(partial);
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
