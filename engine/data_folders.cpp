#include "engine/data_folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "engine/plug_pathes.h"
#include "kit/desktop_folders.h"
#include "kit/igraphics.h"

void GetAppSupportPath(WDL_String& path) { path.Set(UserDataFolderPath().c_str()); }

void CreateFolderIfMissing(const WDL_String& path) {
  if (path.GetLength() == 0) return;
  struct stat info;
  if (stat(path.Get(), &info) == 0) return;
  // The mask is process-wide and other threads create files meanwhile: never change it.
  (void)mkdir(path.Get(), 0777);
}

void IPlugPathes::SetupDataFolders(const IGraphics* gui) {
  mDataFolder.Set("");
  mFormatFolder.Set("");
  mBundleFolder.Set("");
  if (gui) {
    std::string bundle = gui->BundleFolderPath();
    if (!bundle.empty() && bundle.back() != '/') bundle += '/';
    mBundleFolder.Set(bundle.c_str());
  }
  GetAppSupportPath(mDataFolder);
  // Without a user data folder there is nowhere to keep data: the paths stay empty and every
  // dump does nothing.
  const int length = mDataFolder.GetLength();
  if (length == 0) return;
  // On a fresh system the user's data folder itself may be missing, or folders above it.
  // Failure shows as the data folder's own, below.
  (void)MakeFolderWithParents(mDataFolder.Get());
  if (mDataFolder.Get()[length - 1] != '/') mDataFolder.Append("/");
  mDataFolder.Append("Mevox");
  CreateFolderIfMissing(mDataFolder);
  mDataFolder.Append("/");
  mFormatFolder.Set(mDataFolder.Get());
  mFormatFolder.Append("RTAS");
  CreateFolderIfMissing(mFormatFolder);
  mFormatFolder.Append("/");
}
