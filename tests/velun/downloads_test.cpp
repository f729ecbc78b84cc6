/*
 * Pins down how a download gets its name and its folder. A suggested name is reduced to a bare
 * file name of limited length, and that name is then joined to a folder; the dialog's start folder
 * and the folder used under automation are chosen separately. The tests treat the suggested name
 * as arbitrary bytes, so separators, control characters and broken UTF-8 all appear in it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "velun/core/downloads.hpp"

namespace velun::downloads {
namespace {

namespace fs = std::filesystem;

TEST(Downloads, SuggestedNamesBecomeSafeBaseNames) {
  struct Case {
    std::string suggested, expected;
  };
  // Backslashes separate folders just as slashes do, and what follows the last separator is kept.
  // When nothing usable remains, as with "dir/" or "...", the name becomes "download". The
  // explicit length 16 carries the embedded NUL into the string, and the split literals stop a hex
  // escape from swallowing the "c" or "f" that follows it.
  for (const auto& c : std::vector<Case>{
           {"report.pdf", "report.pdf"},
           {"a/b.pdf", "b.pdf"},
           {"/etc/passwd", "passwd"},
           {"..\\..\\x.pdf", "x.pdf"},
           {"C:\\Users\\ada\\x.pdf", "x.pdf"},
           {"../..\\mixed/.././y.pdf", "y.pdf"},
           {"", "download"},
           {".", "download"},
           {"..", "download"},
           {"a/..", "download"},
           {"dir/", "download"},
           {"...", "download"},
           {"  \t ", "download"},
           {"  spaced name.pdf  ", "spaced name.pdf"},
           {std::string("re\x01po\x1frt\x7f.pdf"), "report.pdf"},
           {std::string("line\nbreak\r\0.pdf", 16), "linebreak.pdf"},
           {"c1\xC2\x85" "control.pdf", "c1control.pdf"},            // U+0085, a C1 control
           {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},    // U+202E right-to-left override
           {"bad\xFF\xC3utf8.pdf", "badutf8.pdf"},                 // stray bytes
           {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.pdf", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.pdf"},
           {"\x01/\x02", "download"},
           {".hidden", ".hidden"},
       }) {
    EXPECT_EQ(safe_file_name(c.suggested), c.expected) << "suggested: " << c.suggested;
  }
}

TEST(Downloads, LongNamesAreCutKeepingTheExtension) {
  const std::string long_stem(400, 'a');
  auto name = safe_file_name(long_stem + ".pdf");
  EXPECT_EQ(name.size(), kMaxNameBytes);
  // The four bytes of ".pdf" come out of the limit, so the stem gets kMaxNameBytes - 4.
  EXPECT_EQ(name, std::string(kMaxNameBytes - 4, 'a') + ".pdf");

  // A cut never splits a character: after "x" every "é" (two bytes) starts at an odd offset, so the
  // byte limit falls inside one and the cut goes back to its start.
  std::string accents = "x";
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  name = safe_file_name(accents + ".pdf");
  // One byte short of the limit, because the stem's share is an even number of bytes. With a share
  // of 6, say, the character at bytes 5 and 6 would be split, so the cut falls back to 5. An odd
  // kMaxNameBytes would break this expectation.
  EXPECT_EQ(name.size(), kMaxNameBytes - 1);
  // The last six bytes are one whole two-byte character and the four of the extension.
  EXPECT_EQ(name.substr(name.size() - 6), "\xC3\xA9.pdf");

  // No short extension: the whole name is cut.
  name = safe_file_name(std::string(300, 'b') + "." + std::string(50, 'c'));
  EXPECT_EQ(name, std::string(kMaxNameBytes, 'b'));
  // Directory parts are gone before the length counts.
  EXPECT_EQ(safe_file_name(std::string(500, 'd') + "/short.pdf"), "short.pdf");
}

TEST(Downloads, DialogStartsInTheDownloadsFolderElseHome) {
  const fs::path home = "/home/nobody-in-this-test";
  const fs::path existing = fs::temp_directory_path();
  EXPECT_EQ(start_folder(existing, "/home/ada"), existing);
  EXPECT_EQ(start_folder(std::nullopt, home), home);
  EXPECT_EQ(start_folder(fs::path(), home), home);
  // A downloads folder that does not exist falls back to home, while home itself is returned
  // unchecked: the path used here need not exist.
  EXPECT_EQ(start_folder(existing / "no-such-downloads-folder", home), home);
}

TEST(Downloads, TestFolderOnlyUnderAutomationAndAbsolute) {
  EXPECT_EQ(test_folder(true, "/tmp/dl"), fs::path("/tmp/dl"));
  // The ".." is resolved in the text of the path, as no /tmp/x is made here. The trailing slash
  // stays, and path comparison tells "/tmp/dl/" from "/tmp/dl".
  EXPECT_EQ(test_folder(true, "/tmp/x/../dl/"), fs::path("/tmp/dl/"));
  EXPECT_FALSE(test_folder(false, "/tmp/dl"));  // a normal run never skips the dialog
  EXPECT_FALSE(test_folder(true, nullptr));
  EXPECT_FALSE(test_folder(true, ""));
  EXPECT_FALSE(test_folder(true, "relative/dl"));
}

TEST(Downloads, DestinationStaysInsideTheFolder) {
  const fs::path folder = "/tmp/dl";
  for (const char* suggested : {"../../etc/passwd", "..", "/abs/x.pdf", "..\\..\\x.pdf", "a/../../b.pdf", ""}) {
    auto destination = destination_in(folder, suggested);
    // An equal parent means exactly one component was added, so no separator got through; the next
    // two checks rule out a component that would itself lead elsewhere.
    EXPECT_EQ(destination.parent_path(), folder) << suggested;
    EXPECT_NE(destination.filename(), "..") << suggested;
    EXPECT_NE(destination.filename(), ".") << suggested;
  }
  EXPECT_EQ(destination_in(folder, "../x.pdf"), fs::path("/tmp/dl/x.pdf"));
}

}  // namespace
}  // namespace velun::downloads
