// Loading the bundle: a bundle that cannot start is reported, and the host goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bundle_loader.h"

namespace {

// The link table's 33 MB are taken as the bundle loads; when they cannot be had the load
// fails with the host's message instead of ending the process, and another bundle still
// loads and makes instances.
TEST(BundleLoader, ABundleWithoutItsLinkTableFailsToLoadAndTheHostGoesOn) {
  std::string error;
  BundleLoader broken;
  EXPECT_FALSE(broken.Load(MEVOX_NO_TABLE_BUNDLE, &error));
  EXPECT_EQ(error, std::string("bundle ") + MEVOX_NO_TABLE_BUNDLE + " did not start");
  EXPECT_EQ(broken.Bundle(), nullptr);

  BundleLoader working;
  ASSERT_TRUE(working.Load(DefaultBundlePath(), &error)) << error;
  HostedInstance* instance = working.Bundle()->CreateInstance();
  ASSERT_NE(instance, nullptr);
  working.Bundle()->DestroyInstance(instance);
}

// What the bundle declares before any instance exists is what every instance has: the
// parameters, by name in index order, and the editor's size. Reading it makes no instance.
TEST(BundleLoader, TheDeclarationIsWhatAnInstanceHas) {
  std::string error;
  BundleLoader loader;
  ASSERT_TRUE(loader.Load(DefaultBundlePath(), &error)) << error;
  HostedBundle* bundle = loader.Bundle();
  const HostedIdentity declared = bundle->Identity();
  int senders = -1, receivers = -1;
  ASSERT_TRUE(bundle->LinkCounts(1, &senders, &receivers));
  EXPECT_EQ(senders + receivers, 0);
  HostedInstance* instance = bundle->CreateInstance();
  ASSERT_NE(instance, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < instance->NumParams(); ++i) names.push_back(instance->ParamName(i));
  EXPECT_EQ(declared.parameters, names);
  int width = 0, height = 0;
  ASSERT_TRUE(instance->EditorSize(&width, &height));
  EXPECT_EQ(declared.editorWidth, width);
  EXPECT_EQ(declared.editorHeight, height);
  EXPECT_EQ(width, 424);
  EXPECT_EQ(height, 610);
  bundle->DestroyInstance(instance);
}

}  // namespace
