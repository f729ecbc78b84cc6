// Which processing-server archive to run: the newest "vantorel-pdf-<version>.jar" in "libs".
#pragma once
#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ludrin::backend {

// One piece of a pre-release part. Kinds order as declared: a label before a number before a word.
struct PrereleaseToken {
  enum class Kind : std::uint8_t { Label, Number, Word };
  Kind kind = Kind::Word;
  std::uint8_t rank = 0;      // Label: dev/snapshot 0, alpha 1, beta 2, milestone 3, rc 4
  std::uint64_t number = 0;   // Number (saturating)
  std::string word;           // Word, lower-case

  std::strong_ordering operator<=>(const PrereleaseToken& o) const;
  bool operator==(const PrereleaseToken& o) const { return (*this <=> o) == 0; }
};

struct VersionKey {
  std::vector<std::uint64_t> numbers;  // the dotted release numbers
  std::uint8_t release = 1;            // 1 without a pre-release part
  std::vector<PrereleaseToken> prerelease;

  // Greater is newer: numbers, then the release flag, then the tokens.
  std::strong_ordering operator<=>(const VersionKey& o) const;
  bool operator==(const VersionKey& o) const { return (*this <=> o) == 0; }
};

VersionKey version_key(std::string_view file_name);

// The path of the newest archive in `<resource_dir>/libs`, or the error message (also logged).
struct JarLookup {
  std::filesystem::path path;
  std::string error;  // empty on success
};
JarLookup find_vantorel_jar(const std::filesystem::path& resource_dir);

}  // namespace ludrin::backend
