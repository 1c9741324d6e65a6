#pragma once
// The instance's data-folder paths and a pointer back to the instance.
#include "kit/wdl_string.h"

class IPlugBase;

class IPlugPathes {
 public:
  virtual ~IPlugPathes() = default;

  // Once, in the constructor, after the editor is bound to mPlug: the three paths, and the two
  // data folders created when missing.
  void SetupDataFolders();

  IPlugBase* mPlug = nullptr;
  WDL_String mBundleFolder;
  WDL_String mDataFolder;
  WDL_String mFormatFolder;
};
