#include "host/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/script.h"

namespace {

std::string KindProblem(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
}

// The partial files being written, for the signal handler to remove: a fixed table, so the
// handler reads only memory that is always there. A slot is filled, then marked listed; the
// handler reads only listed slots. Only the main thread fills and clears slots.
constexpr int kListedPartials = 256;
constexpr size_t kListedPathBytes = 4096;  // PATH_MAX: a longer path cannot be opened
enum SlotState : int { kSlotFree, kSlotFilling, kSlotListed };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

struct ListedPartial {
  std::atomic<int> state{kSlotFree};
  char path[kListedPathBytes];
};

ListedPartial gListedPartials[kListedPartials];

// A file past the table's size is written as well, only not removed on a signal.
void ListPartial(const std::string& partial) {
  if (partial.size() >= kListedPathBytes) return;
  for (ListedPartial& slot : gListedPartials) {
    int expected = kSlotFree;
    if (!slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire))
      continue;
    std::memcpy(slot.path, partial.c_str(), partial.size() + 1);
    slot.state.store(kSlotListed, std::memory_order_release);
    return;
  }
}

extern "C" void RemovePartialsAndDie(int signal) {
  // Only async-signal-safe calls: unlink, sigaction, raise.
  for (ListedPartial& slot : gListedPartials)
    if (slot.state.load(std::memory_order_acquire) == kSlotListed) unlink(slot.path);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Blocked while this handler runs: it is delivered, with its default action, on return, so
  // the exit status says which signal ended the process.
  raise(signal);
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
  if (a.device != b.device || a.folder != b.folder) return false;
  const std::string partial = ".partial";
  return a.name == b.name || a.name == b.name + partial || a.name + partial == b.name;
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
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  *why = KindProblem(st);
  return false;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  if (!MayWriteFile(path, &why)) {
    *error = "cannot write " + Echo(path) + ": " + why;
    return false;
  }
  const std::string partial = path + ".partial";
  const int fd = CreatePartialFile(partial, &why);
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
  if (written && std::rename(partial.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno);
    written = false;
  }
  if (written) ForgetPartialFile(partial);
  else RemovePartialFile(partial);
  if (!written) *error = "cannot write " + Echo(path) + ": " + why;
  return written;
}

int CreatePartialFile(const std::string& partial, std::string* why) {
  struct stat st;
  if (lstat(partial.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *why = Echo(partial) + " is a folder";
      return -1;
    }
    if (unlink(partial.c_str()) != 0 && errno != ENOENT) {
      *why = std::strerror(errno);
      return -1;
    }
  }
  const int fd = open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  ListPartial(partial);
  return fd;
}

void ForgetPartialFile(const std::string& partial) {
  for (ListedPartial& slot : gListedPartials)
    if (slot.state.load(std::memory_order_acquire) == kSlotListed && partial == slot.path)
      slot.state.store(kSlotFree, std::memory_order_release);
}

void RemovePartialFile(const std::string& partial) {
  unlink(partial.c_str());
  ForgetPartialFile(partial);
}

void RemovePartialFilesOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction removal = {};
    removal.sa_handler = RemovePartialsAndDie;
    // The other signal waits, so the table is walked once.
    sigemptyset(&removal.sa_mask);
    sigaddset(&removal.sa_mask, SIGINT);
    sigaddset(&removal.sa_mask, SIGTERM);
    sigaction(signal, &removal, nullptr);
  }
}

std::vector<WriteTarget> PlacesOf(const std::string& path) {
  std::vector<WriteTarget> places;
  WriteTarget place;
  if (TargetOf(path, &place)) places.push_back(place);
  // realpath resolves every link, the last name's too; nothing there resolves to nothing. The
  // same place twice does no harm.
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    const std::string real = resolved;
    std::free(resolved);
    if (TargetOf(real, &place)) places.push_back(place);
  }
  return places;
}
