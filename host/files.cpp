#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string KindProblem(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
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
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  const std::string partial = path + ".partial";
  // Opened without blocking and checked, so a FIFO in the partial's place cannot hold the
  // host up or take the text.
  const int fd = OpenRegularFile(partial, O_RDWR | O_CREAT | O_TRUNC, &why);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) {
    if (fd >= 0) close(fd);
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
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
