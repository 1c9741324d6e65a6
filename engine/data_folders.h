#pragma once
// The instance's data folders: "Mevox" in the user's data folder and "RTAS" inside it.
#include "kit/wdl_string.h"

// [any] The user's data folder; empty when the desktop names none. The set-up makes it and
// the folders above it when they are missing.
void GetAppSupportPath(WDL_String& path);
// [main] Creates the folder when nothing exists at path (a file there stays, and no folder is made).
// Mode 0777 under the process's own file-creation mask, which is left alone: the folder is as
// private as the user made every other. Failures are ignored.
void CreateFolderIfMissing(const WDL_String& path);
