/*
 * Checks how the server archive is chosen by the version in its file name. version_key turns a
 * name into a key of version numbers, a release flag and pre-release tokens, compared in that
 * order, and find_vantorel_jar returns the entry of the libs folder with the greatest key, or an
 * error text. The VersionKey tests work on strings alone, while the ArchiveSelection tests set up
 * the libs folder on disk.
 */
#include "src/commands/backend/archive.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <limits>

#include "tests/src/backend/support.hpp"

namespace ludrin::backend {
namespace {
using testing::logged;
using testing::write_file;
namespace fs = std::filesystem;
using Kind = PrereleaseToken::Kind;

std::string jar(const std::string& version) { return "vantorel-pdf-" + version + ".jar"; }

TEST(VersionKey, OrdersReleasesPrereleasesAndLabelsNewestFirst) {
  // Only neighbours are compared, so a new version must go exactly where it ranks. Numbers compare
  // by value (10 over 9), and a longer list beats its own beginning: 2.0 over 2, beta3 over beta.
  const std::vector<std::string> newest_first = {
      "10.0.0", "9.9.9", "2.1.0", "2.1.0-foo", "2.1.0-1", "2.1.0-rc2", "2.1.0-rc1", "2.1.0-milestone",
      "2.1.0-beta3", "2.1.0-beta", "2.1.0-alpha", "2.1.0-snapshot", "2.0", "2", "1.2.0", "1.2"};
  for (std::size_t i = 0; i + 1 < newest_first.size(); ++i)
    EXPECT_GT(version_key(jar(newest_first[i])), version_key(jar(newest_first[i + 1])))
        << newest_first[i] << " should be newer than " << newest_first[i + 1];
  // a release beats every pre-release; rc1, rc.1 and rc-1 are the same key
  EXPECT_GT(version_key(jar("2.0.0")), version_key(jar("2.0.0-rc1")));
  // The label decides before the number behind it: rc ranks above beta, so 1 against 3 is not
  // reached.
  EXPECT_GT(version_key(jar("2.0.0-rc1")), version_key(jar("2.0.0-beta3")));
  EXPECT_EQ(version_key(jar("2.0.0-rc1")), version_key(jar("2.0.0-rc.1")));
  EXPECT_EQ(version_key(jar("2.0.0-rc1")), version_key(jar("2.0.0-rc-1")));
  // Leading zeros and a plus sign do not count, so two different file names can share one key.
  EXPECT_EQ(version_key(jar("1.0")), version_key(jar("01.0")));
  EXPECT_EQ(version_key(jar("1.0")), version_key(jar("+1.0")));
}

TEST(VersionKey, ParsesTheNameAsDocumented) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // release is 1 when no pre-release tokens are left and 0 otherwise. A token fills just the slot
  // of its kind: label rank, number or lower-cased word.
  struct Case {
    std::string name;
    std::vector<std::uint64_t> numbers;
    std::uint8_t release;
    std::vector<PrereleaseToken> tokens;
  };
  // An empty or non-numeric version piece keeps its place as 0: 1..2 gives {1, 0, 2} and 1.x7
  // gives {1, 0}. In the last case plus and dot separate like a dash, and the é adds no token.
  const std::vector<Case> cases = {
      {"VANTOREL-PDF-3.0.0.JAR", {3, 0, 0}, 1, {}},
      {"vantorel-pdf-2.0.0_beta.jar", {2, 0, 0}, 0, {{Kind::Label, 2, 0, {}}}},
      {"vantorel-pdf.jar", {0}, 0, {{Kind::Word, 0, 0, "pdf"}, {Kind::Word, 0, 0, "jar"}}},
      {"tools-vantorel-pdf-server.jar", {0}, 1, {}},
      {"vantorel-pdf-1.2-.jar", {1, 2}, 1, {}},  // a trailing separator leaves no pre-release part
      {"vantorel-pdf-1..2.jar", {1, 0, 2}, 1, {}},
      {"vantorel-pdf-1.2..jar", {1, 2, 0}, 1, {}},
      {"vantorel-pdf-.jar", {0}, 1, {}},
      {"vantorel-pdf-1.x7.jar", {1, 0}, 1, {}},
      // a version piece past 64 bits reads 0; a pre-release number saturates
      {"vantorel-pdf-18446744073709551616.1.jar", {0, 1}, 1, {}},
      {"vantorel-pdf-18446744073709551615.jar", {kMax}, 1, {}},
      {"vantorel-pdf-1-rc99999999999999999999999.jar", {1}, 0, {{Kind::Label, 4, 0, {}}, {Kind::Number, 0, kMax, {}}}},
      {"vantorel-pdf-1-Dev+Build.7é.jar",
       {1},
       0,
       {{Kind::Label, 0, 0, {}}, {Kind::Word, 0, 0, "build"}, {Kind::Number, 0, 7, {}}}},
  };
  for (const auto& c : cases) {
    auto key = version_key(c.name);
    EXPECT_EQ(key.numbers, c.numbers) << c.name;
    EXPECT_EQ(key.release, c.release) << c.name;
    EXPECT_EQ(key.prerelease, c.tokens) << c.name;
  }
  // labels < numbers < words, whatever the payload
  EXPECT_LT(version_key(jar("1-rc")), version_key(jar("1-0")));
  EXPECT_LT(version_key(jar("1-99")), version_key(jar("1-a")));
  EXPECT_LT(version_key(jar("1-rc")), version_key(jar("1-rc-0")));  // longer list is greater
  // The numbers settle this one: {0} is the beginning of {0, 1} and so the smaller.
  EXPECT_LT(version_key("vantorel-pdf.jar"), version_key(jar("0.1")));
}

class ArchiveSelection : public testing::BackendTest {};

TEST_F(ArchiveSelection, PicksTheNewestMatchingArchive) {
  struct Case {
    std::vector<std::string> files;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {{"vantorel-pdf-9.9.9.jar", "vantorel-pdf-10.0.0.jar"}, "vantorel-pdf-10.0.0.jar"},
      {{"vantorel-pdf-1.2.jar", "vantorel-pdf-1.2.0.jar"}, "vantorel-pdf-1.2.0.jar"},
      {{"vantorel-pdf-2.0.0-rc1.jar", "vantorel-pdf-2.0.0.jar", "vantorel-pdf-2.0.0-beta3.jar"},
       "vantorel-pdf-2.0.0.jar"},
      {{"vantorel-pdf.jar", "Vantorel-PDF-0.1.Jar"}, "Vantorel-PDF-0.1.Jar"},
      // not archives of ours, however new they look
      {{"vantorel-pdf-1.0.0.jar", "vantorel-pdf-9.0.0.jar.bak", "vantorel-pdf-9.0.0.zip", "notes.jar", ".jar",
        "vantorel-pdf-9.0.0"},
       "vantorel-pdf-1.0.0.jar"},
  };
  for (const auto& c : cases) {
    // Archives of the case before would otherwise still compete: 10.0.0 from the first would beat
    // 1.2.0 in the second.
    fs::remove_all(resources / "libs");
    for (const auto& f : c.files) write_file(resources / "libs" / f, "x");
    auto found = find_vantorel_jar(resources);
    EXPECT_EQ(found.error, "");
    EXPECT_EQ(found.path, resources / "libs" / c.chosen);
    EXPECT_TRUE(logged("📋 Selected JAR: \"" + c.chosen + "\""));
  }
}

TEST_F(ArchiveSelection, EqualKeysKeepTheListingOrderAndAFolderWithAFittingNamePasses) {
  fs::remove_all(resources / "libs");
  // 1.0 and 01.0 have equal keys, so the winner hangs on the order in which the file system lists
  // them. That order is not fixed, so the test reads it from the folder itself.
  write_file(resources / "libs" / "vantorel-pdf-1.0.jar", "x");
  write_file(resources / "libs" / "vantorel-pdf-01.0.jar", "x");
  fs::create_directories(resources / "libs" / "vantorel-pdf-0.9.jar");
  std::string first_listed;
  DIR* d = ::opendir((resources / "libs").c_str());
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // The 0.9 folder is skipped because its lower key cannot win while the two files are there.
    if (n != "." && n != ".." && n != "vantorel-pdf-0.9.jar") {
      first_listed = n;
      break;
    }
  }
  ::closedir(d);
  EXPECT_EQ(find_vantorel_jar(resources).path.filename(), first_listed);

  fs::remove(resources / "libs" / "vantorel-pdf-1.0.jar");
  fs::remove(resources / "libs" / "vantorel-pdf-01.0.jar");
  // Now the folder is the only match, which shows that the name alone decides and not the kind of
  // entry.
  EXPECT_EQ(find_vantorel_jar(resources).path.filename(), "vantorel-pdf-0.9.jar");
}

TEST_F(ArchiveSelection, EmptyAndMissingFoldersFailWithTheirMessages) {
  fs::remove_all(resources / "libs");
  fs::create_directories(resources / "libs");
  // A file that does not match must give the same error as a folder with nothing in it.
  write_file(resources / "libs" / "other.jar", "x");
  auto empty = find_vantorel_jar(resources);
  EXPECT_EQ(empty.error, "No backend JAR found in libs directory.");
  EXPECT_TRUE(logged(empty.error));

  fs::remove_all(resources / "libs");
  auto missing = find_vantorel_jar(resources);
  EXPECT_EQ(missing.error,
            "Failed to read libs directory: No such file or directory (os error 2). Make sure the JAR is copied to libs/");
  EXPECT_TRUE(logged(missing.error));
}

}  // namespace
}  // namespace ludrin::backend
