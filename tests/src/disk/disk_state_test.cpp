/*
 * Checks how a path is reported: present with size and time, gone, or unavailable with a reason.
 * The tests build real files, links and folders in a scratch area and name a folder inside it as
 * mount root, so no actual volume is needed. A missing path is judged by its nearest existing
 * ancestor: an ordinary folder means gone, a mount root means unavailable. The mount roots outlast
 * a single test, so the fixture sets them before and passes an empty list after.
 */
#include "src/commands/disk/disk_state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "src/lib/commands.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::disk {
namespace {
namespace fs = std::filesystem;

class DiskState : public testing::Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    set_mount_roots({at("media")});
    fs::create_directories(at("media"));
  }
  void TearDown() override {
    set_mount_roots({});
    Scratch::TearDown();
  }
  // Sets access and modification time alike. A failing ASSERT leaves just this helper, so the
  // calling test would carry on with the wrong time.
  void set_mtime(const std::string& path, time_t sec, long nsec) {
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(DiskState, AnswersPresentGoneOrUnavailableWithTheReason) {
  const auto file = write("docs/a.pdf", "12345");
  set_mtime(file, 1700000000, 123999999);  // sub-millisecond part dropped
  const auto old = write("docs/old.pdf", "x");
  set_mtime(old, -5, 0);  // before the epoch
  fs::create_symlink(file, at("docs/link.pdf"));
  fs::create_symlink(at("docs/nowhere.pdf"), at("docs/dangling.pdf"));
  // A neighbour under the mount root changes nothing: media/Disk itself does not exist, so media
  // remains the nearest existing ancestor and the answer is offline.
  fs::create_directories(at("media/Disk-parent-only"));

  struct Case {
    std::string path;
    std::string answer;
  };
  // Times are cut to milliseconds, not rounded: 1700000000 s and 123999999 ns give 1700000000123.
  // A time of -5 s is answered as 0, not -5000. Links report their target, so a dangling one is
  // gone.
  const std::vector<Case> cases = {
      {file, R"({"availability":"present","size":5,"modifiedMs":1700000000123})"},
      {old, R"({"availability":"present","size":1,"modifiedMs":0})"},
      {at("docs/link.pdf"), R"({"availability":"present","size":5,"modifiedMs":1700000000123})"},
      {at("docs"), R"({"availability":"unavailable","reason":"unknown"})"},
      {"/dev/null", R"({"availability":"unavailable","reason":"unknown"})"},
      {at("docs/dangling.pdf"), R"({"availability":"gone"})"},
      {at("docs/deleted.pdf"), R"({"availability":"gone"})"},
      {at("docs/deleted-folder/a.pdf"), R"({"availability":"gone"})"},
      {at("docs/a.pdf/x"), R"({"availability":"unavailable","reason":"unknown"})"},        // not a folder
      {at("media/Disk/Docs/a.pdf"), R"({"availability":"unavailable","reason":"offline"})"},  // volume gone
      {at("media/a.pdf"), R"({"availability":"unavailable","reason":"offline"})"},
      {"no-such-name-here.pdf", R"({"availability":"unavailable","reason":"offline"})"},
      {"", R"({"availability":"unavailable","reason":"offline"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_disk_state(c.path).dump(), c.answer) << c.path;
}

TEST_F(DiskState, AFolderTheUserMayNotEnterIsAPermissionMatter) {
  write("locked/a.pdf", "x");
  write("media/Locked/inner/keep", "x");
  ASSERT_EQ(::chmod(at("locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(at("media/Locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(at("media").c_str(), 0755), 0);
  // Mode 0 does not stop root, so the checks run through this helper. The lambda folds them into
  // one bool, which means a failure does not tell which of the three it was.
  const bool held = where_permissions_bind([&] {
    const std::string denied = R"({"availability":"unavailable","reason":"permission"})";
    // The nearest ancestor that cannot be read makes an absence "unavailable".
    return file_disk_state(at("locked/a.pdf")).dump() == denied &&
           file_disk_state(at("locked/missing.pdf")).dump() == denied &&
           classify_absence(at("media/Locked/inner/gone/x.pdf"));
  });
  EXPECT_TRUE(held);
}

// For docs/deep/er/missing.pdf neither er nor deep exists, so docs decides; it is an ordinary
// folder, and the file counts as gone.
TEST_F(DiskState, AbsenceIsUnavailableOnlyWhereTheNearestAncestorSaysSo) {
  write("docs/a.pdf", "x");
  struct Case {
    std::string path;
    bool unavailable;
  };
  const std::vector<Case> cases = {
      {at("docs/missing.pdf"), false},
      {at("docs/deep/er/missing.pdf"), false},
      {at("docs/a.pdf/missing"), true},  // an ancestor that is a plain file
      {at("media/Disk/x.pdf"), true},    // the nearest existing ancestor is a mount root
      {at("media/x.pdf"), true},
      {"/", true},                       // no parent
      {"relative.pdf", true},            // only the empty folder
  };
  for (const auto& c : cases) EXPECT_EQ(classify_absence(c.path), c.unavailable) << c.path;
  // Mount roots compare by components: a trailing separator does not matter.
  set_mount_roots({at("media") + "/"});
  EXPECT_TRUE(classify_absence(at("media/Disk/x.pdf")));
  // The same path with other roots: media is now an ordinary folder, so the answer flips from
  // unavailable to gone.
  set_mount_roots({at("elsewhere")});
  EXPECT_FALSE(classify_absence(at("media/Disk/x.pdf")));
}

// ENOTDIR has no reason of its own, which fits the "unknown" expected for a path below a plain
// file.
TEST(DiskStateReasons, SystemErrorsMapToTheThreeReasons) {
  const std::vector<std::pair<int, std::string>> cases = {
      {EACCES, "permission"}, {EPERM, "permission"},  {ENOTCONN, "offline"}, {ETIMEDOUT, "offline"},
      {EHOSTDOWN, "offline"}, {ESTALE, "offline"},    {ENOTDIR, "unknown"},  {ELOOP, "unknown"},
      {ENAMETOOLONG, "unknown"}, {EIO, "unknown"},
  };
  for (const auto& [error, reason] : cases) EXPECT_EQ(unavailable_reason(error), reason) << error;
}

TEST(DiskStateDefaults, MountRootsCoverTheUsualPlaces) {
  const auto roots = default_mount_roots();
  for (const char* root : {"/media", "/mnt"}) EXPECT_NE(std::find(roots.begin(), roots.end(), root), roots.end());
  // USER may be unset, for example in a bare build environment; the per-user folder is then not
  // checked.
  if (const char* user = std::getenv("USER")) {
    EXPECT_NE(std::find(roots.begin(), roots.end(), std::string("/run/media/") + user), roots.end());
  }
}

// A missing path argument is an error, whereas an empty one is a valid question answered with
// offline. The 10 s set here come back as 10000 ms.
TEST_F(DiskState, TheCommandAnswersInKeyOrderAndRejectsAMissingPath) {
  const auto file = write("a.pdf", "abc");
  set_mtime(file, 10, 0);
  testing::ShellCommands shell;
  auto ok = shell.call("file_disk_state", {{"path", file}});
  EXPECT_EQ(ok.value_text(), R"({"availability":"present","size":3,"modifiedMs":10000})");
  auto missing = shell.call("file_disk_state", velun::json::object());
  ASSERT_TRUE(missing.is_error());
  EXPECT_NE(missing.message().find("missing required key path"), std::string::npos) << missing.message();
  auto wrong = shell.call("file_disk_state", {{"path", 5}});
  EXPECT_TRUE(wrong.is_error());
}

}  // namespace
}  // namespace ludrin::disk
