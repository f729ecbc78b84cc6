/*
 * Runs migrate_legacy_workspace on real folders below the fixture's private root and judges it by
 * the files left behind and the lines logged. One test covers a full merge, the other failed runs
 * followed by a successful retry. Both build a "workspace" folder inside the data folder, call the
 * function, and then look at both places.
 */
#include "src/commands/backend/migration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/src/backend/support.hpp"

namespace ludrin::backend {
namespace {
using testing::logged;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

class Migration : public testing::BackendTest {
 protected:
  // The base SetUp must run first because it chooses root, from which both paths are built.
  // Neither path is created here; write_file makes parent folders on demand.
  void SetUp() override {
    BackendTest::SetUp();
    data = root / "data";
    legacy = data / "workspace";
  }
  fs::path data, legacy;
};

// settings.yml exists on both sides and the legacy text "old" must win, while kept.yml exists only
// in the target and must survive.
TEST_F(Migration, MergesTheLegacyFolderUpAndRemovesIt) {
  write_file(data / "configs" / "settings.yml", "new");
  write_file(data / "configs" / "kept.yml", "kept");
  write_file(legacy / "configs" / "settings.yml", "old");
  write_file(legacy / "configs" / "deep" / "custom.json", "{}");
  write_file(legacy / "db.sqlite", "rows");
  ::chmod((legacy / "db.sqlite").c_str(), 0600);
  write_file(root / "outside" / "secret", "s");
  fs::create_symlink(root / "outside", legacy / "link-dir");
  fs::create_symlink(root / "outside" / "secret", legacy / "configs" / "deep" / "link-file");

  migrate_legacy_workspace(data);

  EXPECT_EQ(read_file(data / "configs" / "settings.yml"), "old");
  EXPECT_EQ(read_file(data / "configs" / "kept.yml"), "kept");
  EXPECT_EQ(read_file(data / "configs" / "deep" / "custom.json"), "{}");
  EXPECT_EQ(read_file(data / "db.sqlite"), "rows");
  // The mode 0600 given to the legacy file must carry over, so no group or other bits may appear.
  EXPECT_EQ(fs::status(data / "db.sqlite").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // symlink_status looks at the link itself, so even a copied link with a missing target would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "link-dir")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "configs" / "deep" / "link-file")));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(root / "outside" / "secret")) << "a link's target is never touched";
  EXPECT_TRUE(logged("📦 Migrating legacy workspace from " + legacy.string()));
  EXPECT_TRUE(logged("✅ Removed legacy workspace directory after migration"));
}

TEST_F(Migration, FailuresAreLoggedAndKeepTheLegacyFolder) {
  // "workspace" as a plain file: listing fails, the file stays
  write_file(legacy, "not a folder");
  migrate_legacy_workspace(data);
  EXPECT_TRUE(logged("⚠️ Failed to migrate legacy workspace: Not a directory (os error 20)"));
  EXPECT_TRUE(fs::is_regular_file(legacy));
  // The plain file has to go, or write_file could not create a folder of the same name.
  fs::remove(legacy);

  // a target that cannot be replaced (a folder where the file goes)
  write_file(legacy / "a.txt", "a");
  fs::create_directories(data / "a.txt");
  testing::mark_log("blocked");
  migrate_legacy_workspace(data);
  EXPECT_TRUE(fs::exists(legacy / "a.txt"));
  auto lines = testing::logged_since("blocked");
  // ASSERT stops the test here on a wrong count, since lines[1] is read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("⚠️ Failed to migrate legacy workspace: ")) << lines[1];
  fs::remove_all(data / "a.txt");

  // the next launch copies again and finishes
  migrate_legacy_workspace(data);
  EXPECT_EQ(read_file(data / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(legacy));

  // an empty legacy folder is simply removed
  fs::create_directories(legacy);
  migrate_legacy_workspace(data);
  EXPECT_FALSE(fs::exists(legacy));
}

}  // namespace
}  // namespace ludrin::backend
