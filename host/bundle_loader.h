#pragma once
// Loads a plug-in bundle's module with dlopen and finds its one entry point.
#include <string>

#include "kit/module/hosted_plugin.h"

class BundleLoader {
 public:
  ~BundleLoader();
  // False with a message when the module or its entry point cannot be found.
  bool Load(const std::string& modulePath, std::string* error);
  HostedBundle* Bundle() const { return mBundle; }

 private:
  void* mHandle = nullptr;
  HostedBundle* mBundle = nullptr;
};

// The bundle module the host loads: $MEVOX_BUNDLE, else the one the build made.
std::string DefaultBundlePath();
