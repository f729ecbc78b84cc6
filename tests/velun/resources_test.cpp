/*
 * Checks where the resource folder is looked for and which candidates are passed over. The order
 * is beside the executable, one level up, then the installed path; a folder that is missing or
 * writable by others is skipped, and the error lists what was tried.
 */
#include "velun/core/resources.hpp"

#include <gtest/gtest.h>

namespace velun {
namespace {
namespace fs = std::filesystem;

TEST(ResourceDir, BesideTheExecutableThenOneUpThenInstalledAndOnlyTrustedFolders) {
  EXPECT_EQ(resource_dir_candidates("/opt/app/bin/ludrin", "/usr/lib/ludrin-rivor/resources"),
            (std::vector<fs::path>{"/opt/app/bin/resources", "/opt/app/resources", "/usr/lib/ludrin-rivor/resources"}));

  char tmpl[] = "/tmp/velun-resources-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "resources");
  fs::create_directories(root / "installed");
  const fs::path exe = root / "bin" / "ludrin";

  // There is no bin/resources, so the search moves on to the folder one level up.
  auto one_up = resource_dir_for(exe, root / "installed");
  EXPECT_EQ(one_up.error, "");
  EXPECT_EQ(one_up.path, root / "resources");

  // A folder others can write to could hold a planted runtime: passed over, and named.
  fs::permissions(root / "resources", fs::perms::others_write | fs::perms::group_write, fs::perm_options::add);
  // Same call as before; only the permissions changed, so the skip is due to them.
  auto installed = resource_dir_for(exe, root / "installed");
  EXPECT_EQ(installed.path, root / "installed");
  EXPECT_EQ(untrusted_folder(root / "resources"), "writable by other users");

  // An empty installed path adds no candidate. In the error a missing folder stands alone, while a
  // refused one carries its reason.
  auto none = resource_dir_for(exe, "");
  EXPECT_EQ(none.path, fs::path());
  EXPECT_EQ(none.error, "no resource folder (tried " + (root / "bin" / "resources").string() + ", " +
                            (root / "resources").string() + " (writable by other users))");

  // This test binary's own lookup finds the build tree's bundle (<build>/resources).
  auto own = resource_dir("/nonexistent");
  EXPECT_EQ(own.error, "");
  EXPECT_EQ(own.path, fs::path(VELUN_TEST_BUILD_DIR) / "resources");
  fs::remove_all(root);
}

}  // namespace
}  // namespace velun
