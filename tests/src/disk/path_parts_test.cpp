/*
 * Checks that paths are split, joined and compared as plain text, without looking at the disk, so
 * none of these names need to exist.
 */
#include "src/utils/path_parts.hpp"

#include <gtest/gtest.h>

namespace ludrin::path_parts {
namespace {

using Opt = std::optional<std::string>;

TEST(PathParts, FolderNameAndExtensionAreReadFromTheTextAlone) {
  struct Case {
    std::string path;
    Opt parent, name, extension;
  };
  // Trailing slashes and a final . are ignored, while a . in the middle stays in the parent. An
  // empty extension differs from none: a. has one that is empty, .tmp has none because its only
  // dot comes first.
  const std::vector<Case> cases = {
      {"/d/a.pdf", "/d", "a.pdf", "pdf"},
      {"/d/a.pdf/", "/d", "a.pdf", "pdf"},
      {"/d//a.tmp", "/d", "a.tmp", "tmp"},
      {"/d/./a.pdf", "/d/.", "a.pdf", "pdf"},
      {"/d/a.pdf/.", "/d", "a.pdf", "pdf"},
      {"/a.pdf", "/", "a.pdf", "pdf"},
      {"a.pdf", "", "a.pdf", "pdf"},
      {"dir/a", "dir", "a", std::nullopt},
      {"/d/.tmp", "/d", ".tmp", std::nullopt},
      {"/d/a.", "/d", "a.", ""},
      {"/d/a.tmp.pdf", "/d", "a.tmp.pdf", "pdf"},
      {"/d/..", "/d", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parent(c.path), c.parent) << c.path;
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(extension(c.path), c.extension) << c.path;
  }
}

TEST(PathParts, JoinsWithOneSeparatorAndComparesByComponents) {
  EXPECT_EQ(join("/d", "a.pdf"), "/d/a.pdf");
  EXPECT_EQ(join("/d/", "a.pdf"), "/d/a.pdf");
  EXPECT_EQ(join("/", "a.pdf"), "/a.pdf");
  EXPECT_TRUE(same_components("/media/", "/media"));
  // Repeated slashes and . parts do not count, but a leading slash does.
  EXPECT_TRUE(same_components("/media//x", "/media/x/."));
  EXPECT_FALSE(same_components("/media", "media"));
  EXPECT_FALSE(same_components("/media/x", "/media"));
}

}  // namespace
}  // namespace ludrin::path_parts
