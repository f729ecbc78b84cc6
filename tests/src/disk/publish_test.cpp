/*
 * Checks that a finished staging file is moved to its final name without replacing anything there.
 * Publishing requires a regular .tmp file in the destination's own folder, renames it exclusively,
 * and falls back to linking and unlinking where that rename is not available. Success gives no
 * value and failure an error text. The fallback is reached by swapping the rename call for one
 * that fails.
 */
#include "src/commands/disk/publish.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "src/lib/commands.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"
#include "velun/core/system_error.hpp"

namespace ludrin::disk {
namespace {
namespace fs = std::filesystem;
using velun::os_error_text;

class Publish : public testing::Scratch {};

TEST_F(Publish, RenamesTheStagedFileIntoPlace) {
  const auto staged = write("d/a.pdf.tmp", "result");
  Publisher publisher;
  EXPECT_EQ(publisher.publish(staged, at("d/a.pdf")), std::nullopt);
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_EQ(read(at("d/a.pdf")), "result");
  // Folders that differ only by a symbolic link are the same folder.
  fs::create_directory_symlink(at("d"), at("link"));
  write("d/b.pdf.tmp", "second");
  // The staging path goes through the link and the destination does not, so comparing the folder
  // texts would refuse this.
  EXPECT_EQ(publisher.publish(at("link/b.pdf.tmp"), at("d/b.pdf")), std::nullopt);
  EXPECT_EQ(read(at("d/b.pdf")), "second");
}

TEST_F(Publish, AnExistingDestinationIsNeverReplacedAndTheStagedResultIsKept) {
  const auto staged = write("d/a.pdf.tmp", "new");
  const auto existing = write("d/a.pdf", "old");
  Publisher publisher;
  EXPECT_EQ(publisher.publish(staged, existing), os_error_text(EEXIST));
  EXPECT_EQ(read(existing), "old");
  EXPECT_EQ(read(staged), "new");  // nothing lost: the caller can still pick another name
}

TEST_F(Publish, RefusesStagingFilesThatAreNotPlainTmpFilesBesideTheDestination) {
  write("d/a.pdf", "");  // not touched by any refusal
  fs::create_directories(at("other"));
  const auto target = write("d/target.pdf.tmp", "t");
  fs::create_symlink(target, at("d/x.tmp"));
  fs::create_directories(at("d/folder.tmp"));
  struct Case {
    std::string temporary, path, error;
    std::string keep;  // a staging file that must still exist afterwards ("" none)
  };
  // The staging files are created while the table is built, before the first publish, so each
  // needs its own name. The suffix must be .tmp in lower case with a name before it: a.TMP,
  // a.tmp.pdf and .tmp are refused, whereas missing files and folders give the system's own error.
  const std::vector<Case> cases = {
      {write("d/a.TMP", "1"), at("d/a.pdf2"), kInvalidStagingFile, at("d/a.TMP")},
      {write("d/a.tmp.pdf", "1"), at("d/b.pdf"), kInvalidStagingFile, at("d/a.tmp.pdf")},
      {write("d/.tmp", "1"), at("d/c.pdf"), kInvalidStagingFile, at("d/.tmp")},
      {write("d/b..", "1"), at("d/c.pdf"), kInvalidStagingFile, at("d/b..")},
      {at("d/x.tmp"), at("d/x.pdf"), kInvalidStagingFile, at("d/x.tmp")},                 // a symbolic link
      {at("d/folder.tmp"), at("d/f.pdf"), kInvalidStagingFile, at("d/folder.tmp")},       // a folder
      {write("other/o.tmp", "1"), at("d/o.pdf"), kInvalidStagingFile, at("other/o.tmp")},  // another folder
      {write("d/m.tmp", "1"), "/dev/shm/ludrin-m.pdf", kInvalidStagingFile, at("d/m.tmp")},  // another device
      {"/", at("d/z.pdf"), kInvalidStagingFile, ""},
      {write("d/n.tmp", "1"), "/", kInvalidStagingFile, at("d/n.tmp")},
      {at("d/missing.tmp"), at("d/missing.pdf"), os_error_text(ENOENT), ""},
      {write("d/p.tmp", "1"), at("nofolder/p.pdf"), os_error_text(ENOENT), at("d/p.tmp")},
      {at("nofolder/q.tmp"), at("d/q.pdf"), os_error_text(ENOENT), ""},
      {"bare-name.tmp", at("d/r.pdf"), os_error_text(ENOENT), ""},  // its folder is "", which cannot be resolved
  };
  Publisher publisher;
  for (const auto& c : cases) {
    EXPECT_EQ(publisher.publish(c.temporary, c.path), std::optional<std::string>(c.error)) << c.temporary;
    if (!c.keep.empty()) {
      // The status of the link itself is read, so a symbolic link counts as kept by its own
      // presence and not by its target's.
      EXPECT_TRUE(fs::exists(fs::symlink_status(c.keep))) << c.keep;
    }
  }
  EXPECT_TRUE(fs::is_symlink(at("d/x.tmp")));
  EXPECT_FALSE(fs::exists("/dev/shm/ludrin-m.pdf"));
  EXPECT_EQ(read(at("d/a.pdf")), "");
}

TEST_F(Publish, FallsBackToLinkAndUnlinkWhereTheExclusiveRenameIsMissing) {
  struct Case {
    int rename_answer;
    bool sticky;  // later calls skip the exclusive rename
  };
  // ENOSYS means the system lacks the call, so it is remembered and not tried again; EINVAL can
  // depend on the file system, so the next publish tries afresh. With two publishes the counter
  // ends at 1 or 2.
  for (const auto& c : {Case{ENOSYS, true}, Case{EINVAL, false}}) {
    int renames = 0;
    // The other calls stay real, so the link and unlink act on actual files.
    auto calls = PublishCalls::system();
    calls.rename_noreplace = [&](const std::string&, const std::string&) {
      ++renames;
      return c.rename_answer;
    };
    Publisher publisher(calls);
    const auto staged = write("f/a.tmp", "one");
    EXPECT_EQ(publisher.publish(staged, at("f/a.pdf")), std::nullopt);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(read(at("f/a.pdf")), "one");
    // The fallback never replaces either, and keeps the staged file.
    write("f/b.tmp", "two");
    // The destination exists from the first publish, so the link fails with EEXIST, and the staged
    // file must not be unlinked after that failure.
    EXPECT_EQ(publisher.publish(at("f/b.tmp"), at("f/a.pdf")), os_error_text(EEXIST));
    EXPECT_EQ(read(at("f/a.pdf")), "one");
    EXPECT_EQ(read(at("f/b.tmp")), "two");
    EXPECT_EQ(renames, c.sticky ? 1 : 2) << c.rename_answer;
    EXPECT_EQ(publisher.rename_unsupported(), c.sticky);
    fs::remove_all(at("f"));
  }
}

TEST_F(Publish, TheCommandAnswersNullOrTheErrorText) {
  testing::ShellCommands shell;
  const auto staged = write("c/a.tmp", "x");
  auto ok = shell.call("publish_processing_file", {{"temporary", staged}, {"path", at("c/a.pdf")}});
  EXPECT_EQ(ok.value_text(), "null");
  auto bad = shell.call("publish_processing_file", {{"temporary", at("c/a.pdf")}, {"path", at("c/b.pdf")}});
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.message(), kInvalidStagingFile);
  // The staged file was already moved by the first call, but the missing argument is what gets
  // reported.
  auto missing = shell.call("publish_processing_file", {{"temporary", staged}});
  ASSERT_TRUE(missing.is_error());
  EXPECT_NE(missing.message().find("missing required key path"), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace ludrin::disk
