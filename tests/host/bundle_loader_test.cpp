// Loading the bundle: a bundle that cannot start is reported, and the host goes on.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
