/*
 * Opens the plug-in module, looks up its entry function and keeps the bundle which that function
 * returns; a step that fails writes its reason to error and ends the load.
 */
#include "host/bundle_loader.h"

#include <dlfcn.h>

#include <cstdlib>

BundleLoader::~BundleLoader() {
  // The module stays loaded: instances' static state lives until the process ends.
  mBundle = nullptr;
}

bool BundleLoader::Load(const std::string& modulePath, std::string* error) {
  // RTLD_NOW resolves the module's symbols here, so a missing function fails the load instead of a
  // later call.
  mHandle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* why = dlerror();
    *error = std::string("cannot load bundle ") + modulePath + ": " + (why ? why : "unknown");
    return false;
  }
  auto entry = reinterpret_cast<MevoxBundleEntryFn>(dlsym(mHandle, MEVOX_BUNDLE_ENTRY));
  if (!entry) {
    *error = "bundle " + modulePath + " has no entry point " + MEVOX_BUNDLE_ENTRY;
    return false;
  }
  mBundle = entry();
  if (!mBundle) {
    *error = "bundle " + modulePath + " did not start";
    return false;
  }
  return true;
}

std::string DefaultBundlePath() {
  if (const char* path = std::getenv("MEVOX_BUNDLE"); path && *path) return path;
  return MEVOX_DEFAULT_BUNDLE;
}
