#include "velun/core/resources.hpp"

#include <gtest/gtest.h>

namespace velun {
namespace {
namespace fs = std::filesystem;

TEST(ResourceDir, BesideTheExecutableThenOneUpThenInstalled) {
  EXPECT_EQ(resource_dir_candidates("/opt/app/bin/ludrin", "/usr/lib/ludrin-rivor/resources"),
            (std::vector<fs::path>{"/opt/app/bin/resources", "/opt/app/resources", "/usr/lib/ludrin-rivor/resources"}));
  // this test runs from <build>/tests/, whose bundle lives in <build>/resources
  auto found = resource_dir("/nonexistent");
  if (fs::is_directory(fs::path(VELUN_TEST_BUILD_DIR) / "resources")) {
    EXPECT_EQ(found.error, "");
    EXPECT_EQ(found.path, fs::path(VELUN_TEST_BUILD_DIR) / "resources");
  }
  auto none = resource_dir("");
  if (!none.error.empty()) {
    EXPECT_TRUE(none.error.starts_with("no resource folder (tried ")) << none.error;
  }
}

}  // namespace
}  // namespace velun
