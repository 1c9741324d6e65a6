#pragma once
// The desktop's folders: where a program keeps the user's data.
#include <string>

// [any] $XDG_DATA_HOME, else $HOME/.local/share; empty when neither names an absolute path
// (a relative one would depend on the host's working folder). Reads the environment only.
std::string UserDataFolderPath();

// [main] Makes the folder at path and every missing folder above it, owner-only (0700, under
// the process's file-creation mask) as the desktop's rules for the user's data folders ask.
// Folders that exist are left as they are. False when path is not absolute, when a part of it
// is not a folder (a file, a link to nothing) or when a folder cannot be made.
bool MakeFolderWithParents(const std::string& path);
