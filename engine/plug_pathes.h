#pragma once
// The instance's data-folder paths and a pointer back to the instance.
#include "kit/wdl_string.h"

class IPlugBase;

class IPlugPathes {
 public:
  virtual ~IPlugPathes() = default;

  IPlugBase* mPlug = nullptr;
  WDL_String mBundleFolder;
  WDL_String mDataFolder;
  WDL_String mFormatFolder;
};
