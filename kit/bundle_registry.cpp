/*
 * Holds a process-wide map from identifier to folder behind one mutex; each operation locks for
 * its whole call, and a lookup returns a copy, so no caller holds a reference into the map.
 */
#include "kit/bundle_registry.h"

#include <map>
#include <mutex>

namespace {

std::mutex& RegistryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Never deleted, so calls during static destruction still find it.
std::map<std::string, std::string>& Registry() {
  static std::map<std::string, std::string>* registry = new std::map<std::string, std::string>;
  return *registry;
}

}  // namespace

void RegisterBundleFolder(const std::string& ident, const std::string& folder) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry()[ident] = folder;
}

void UnregisterBundleFolder(const std::string& ident) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().erase(ident);
}

std::string BundleFolderForIdent(const std::string& ident) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto found = Registry().find(ident);
  return found == Registry().end() ? std::string() : found->second;
}
