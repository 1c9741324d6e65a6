#pragma once
// The instance's data-folder paths.
#include "kit/wdl_string.h"

class IGraphics;

class IPlugPathes {
 public:
  virtual ~IPlugPathes() = default;

  // [main] Once, in the constructor, with the instance's editor (or null): the three paths,
  // and the two data folders created when missing.
  void SetupDataFolders(const IGraphics* gui);

  WDL_String mBundleFolder;
  WDL_String mDataFolder;
  WDL_String mFormatFolder;
};
