#pragma once
// Process-wide map from a bundle identifier to the bundle's folder, the way the desktop finds a
// loaded bundle by its identifier. The bundle's resources lie in <folder>/Contents/Resources.
#include <string>

// [any] Registers (or replaces) the folder of the bundle ident.
void RegisterBundleFolder(const std::string& ident, const std::string& folder);
// [any] Removes the entry of ident, if any.
void UnregisterBundleFolder(const std::string& ident);
// [any] The folder registered for ident; empty when none is.
std::string BundleFolderForIdent(const std::string& ident);
