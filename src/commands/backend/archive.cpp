/*
 * Picks the backend JAR with the highest version from the "libs" directory, judging by file names
 * alone. find_vantorel_jar filters the names, has version_key turn each into a comparable key,
 * sorts the keys in descending order and takes the first. When the directory cannot be read or no
 * name passes, the error is both logged and returned.
 */
#include "src/commands/backend/archive.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "src/commands/backend/text.hpp"
#include "src/utils/logging.hpp"
#include "src/utils/os_error.hpp"

namespace ludrin::backend {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Changes only A to Z and leaves other bytes alone, so UTF-8 sequences survive and the length
// stays the same.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A decimal u64 with an optional leading '+'; anything else (empty, other characters,
// too large) reads as 0.
std::uint64_t parse_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (!is_digit(c)) return 0;
    unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so the sum cannot wrap: 18446744073709551616, one above the
    // maximum, reads as 0.
    if (value > (kMax - d) / 10) return 0;
    value = value * 10 + d;
  }
  return value;
}

// Expects lower-case input and matches whole words only; any other word becomes a Word token in
// version_key.
std::optional<std::uint8_t> label_rank(std::string_view word) {
  static constexpr std::pair<std::string_view, std::uint8_t> kLabels[] = {
      {"dev", 0}, {"snapshot", 0}, {"alpha", 1}, {"beta", 2}, {"milestone", 3}, {"rc", 4}};
  for (auto [name, rank] : kLabels)
    if (word == name) return rank;
  return std::nullopt;
}

// When one list is a prefix of the other, the shorter is smaller: 1.2 sorts below 1.2.0.
template <class T>
std::strong_ordering compare_lists(const std::vector<T>& a, const std::vector<T>& b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// The extension test of the filter: the text after the last dot, where a leading dot alone
// does not start one.
bool has_jar_extension(std::string_view name) {
  // "a.b.JAR" passes, while a file named just ".jar" does not.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_lower(name.substr(dot + 1)) == "jar";
}

}  // namespace

// Tokens of different kinds are ordered by kind alone; within a kind only the field that kind
// fills is compared.
std::strong_ordering PrereleaseToken::operator<=>(const PrereleaseToken& o) const {
  if (auto c = kind <=> o.kind; c != 0) return c;
  switch (kind) {
    case Kind::Label: return rank <=> o.rank;
    case Kind::Number: return number <=> o.number;
    case Kind::Word: return word.compare(o.word) <=> 0;
  }
  return std::strong_ordering::equal;
}

std::strong_ordering VersionKey::operator<=>(const VersionKey& o) const {
  if (auto c = compare_lists(numbers, o.numbers); c != 0) return c;
  // Needed before the lists are compared: an empty prerelease list sorts lowest, which would put
  // 1.2.0 below 1.2.0-rc1.
  if (auto c = release <=> o.release; c != 0) return c;
  return compare_lists(prerelease, o.prerelease);
}

// "Vantorel-PDF-1.4.0-rc2.jar" gives numbers {1, 4, 0}, release 0 and prerelease {label rank 4,
// number 2}.
VersionKey version_key(std::string_view file_name) {
  // The views below point into this copy, so it must live until the key is built; the key itself
  // owns its words.
  const std::string s = ascii_lower(file_name);
  std::string_view version = s;
  static constexpr std::string_view kMarker = "vantorel-pdf-";
  // Without the marker the whole name is parsed: "vantorel-pdf.jar" splits at the dash, and its
  // core "vantorel" yields the single number 0.
  if (auto at = s.find(kMarker); at != std::string::npos) {
    std::string_view rest = std::string_view(s).substr(at + kMarker.size());
    if (rest.size() >= 4 && rest.ends_with(".jar")) version = rest.substr(0, rest.size() - 4);
  }

  std::string_view core = version, pre;
  if (auto sep = version.find_first_of("-_"); sep != std::string_view::npos) {
    core = version.substr(0, sep);
    pre = version.substr(sep + 1);
  }

  VersionKey key;
  // Pushes at least one number, even for an empty core, and an empty piece counts as 0: "1..2"
  // gives {1, 0, 2}.
  for (std::size_t start = 0;;) {
    auto dot = core.find('.', start);
    key.numbers.push_back(parse_piece(core.substr(start, dot == std::string_view::npos ? dot : dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  key.release = pre.empty() ? 1 : 0;

  for (std::size_t i = 0; i < pre.size();) {
    if (is_digit(pre[i])) {
      std::uint64_t value = 0;
      for (; i < pre.size() && is_digit(pre[i]); ++i) {
        unsigned d = static_cast<unsigned>(pre[i] - '0');
        // Too large a number stops at the maximum here, instead of reading as 0 as in parse_piece.
        value = value > (kMax - d) / 10 ? kMax : value * 10 + d;
      }
      key.prerelease.push_back({PrereleaseToken::Kind::Number, 0, value, {}});
    } else if (is_alpha(pre[i])) {
      std::size_t start = i;
      while (i < pre.size() && is_alpha(pre[i])) ++i;
      std::string word(pre.substr(start, i - start));
      if (auto rank = label_rank(word)) key.prerelease.push_back({PrereleaseToken::Kind::Label, *rank, 0, {}});
      else key.prerelease.push_back({PrereleaseToken::Kind::Word, 0, 0, std::move(word)});
    } else {
      // Other characters only separate tokens, so "rc.2" and "rc2" give the same list.
      ++i;
    }
  }
  return key;
}

JarLookup find_vantorel_jar(const std::filesystem::path& resource_dir) {
  const auto libs = resource_dir / "libs";
  JarLookup out;
  DIR* dir = ::opendir(libs.c_str());
  if (!dir) {
    out.error = "Failed to read libs directory: " + os_error_text(errno) + ". Make sure the JAR is copied to libs/";
    add_log(out.error);
    return out;
  }
  struct Candidate {
    std::string name;
    VersionKey key;
  };
  std::vector<Candidate> kept;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name) || !has_jar_extension(name)) continue;
    if (ascii_lower(name).find("vantorel-pdf") == std::string::npos) continue;
    // The name is copied because the next readdir call may overwrite the entry it points into.
    kept.push_back({std::string(name), version_key(name)});
  }
  ::closedir(dir);
  if (kept.empty()) {
    out.error = "No backend JAR found in libs directory.";
    add_log(out.error);
    return out;
  }
  // Highest version first. Equal keys, such as 1.0-dev and 1.0-snapshot, keep the order in which
  // the directory listed them.
  std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
  add_log("📋 Selected JAR: " + quoted_path(kept.front().name));
  out.path = libs / kept.front().name;
  return out;
}

}  // namespace ludrin::backend
