#include "kit/desktop_folders.h"

#include <cstdlib>

namespace {
bool Absolute(const char* path) { return path && path[0] == '/'; }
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
