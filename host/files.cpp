#include "host/files.h"

#include <sys/stat.h>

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
