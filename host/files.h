#pragma once
// The files a session writes: where each lands, so that two writers of one file are found
// however the path is spelled.
#include <sys/types.h>

#include <string>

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
