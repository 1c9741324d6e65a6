#include "kit/desktop_folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

namespace {
bool Absolute(const char* path) { return path && path[0] == '/'; }

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder at path, made when nothing is there (not even a link).
bool EnsureFolder(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT) return false;
  if (mkdir(path.c_str(), 0700) == 0) return true;
  // Another process made it meanwhile, or a link to nothing stands there.
  return errno == EEXIST && IsFolder(path);
}
}  // namespace

std::string UserDataFolderPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (Absolute(dataHome)) return dataHome;
  const char* home = std::getenv("HOME");
  if (!Absolute(home)) return std::string();
  std::string path = home;
  if (path.back() != '/') path += '/';
  return path + ".local/share";
}

bool MakeFolderWithParents(const std::string& path) {
  if (!Absolute(path.c_str())) return false;
  if (IsFolder(path)) return true;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    // Repeated and trailing slashes name no folder of their own.
    if (part.back() != '/' && !EnsureFolder(part)) return false;
    if (end == std::string::npos) return true;
  }
}
