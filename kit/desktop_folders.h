#pragma once
// The desktop's folders: where a program keeps the user's data.
#include <string>

// [any] $XDG_DATA_HOME, else $HOME/.local/share; empty when neither names an absolute path
// (a relative one would depend on the host's working folder). Reads the environment only.
std::string UserDataFolderPath();
