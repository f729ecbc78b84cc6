/*
 * Takes path strings apart as text. split gives the components used for naming and comparing,
 * while parent cuts the original text, so its answer keeps the caller's spelling of the folder.
 * Components of ".." are kept as they stand and not resolved.
 */
#include "src/utils/path_parts.hpp"

#include <vector>

namespace ludrin::path_parts {
namespace {

// Components without empty and "." ones; `absolute` when the path starts at the root.
struct Split {
  bool absolute = false;
  // Views into the path given to split, valid as long as its characters are.
  std::vector<std::string_view> parts;
};

Split split(std::string_view path) {
  Split s;
  s.absolute = !path.empty() && path.front() == '/';
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto part = path.substr(i, j - i);
    if (!part.empty() && part != ".") s.parts.push_back(part);
    i = j + 1;
  }
  return s;
}

// The prefix of `path` that ends with its last component (trailing separators and "." gone).
std::string_view trimmed(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return {};
    // Drops the dot and leaves its slash to the next round: "/a/./" becomes "/a/.", "/a/", then
    // "/a".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(1);
      continue;
    }
    return path;
  }
}

}  // namespace

std::optional<std::string> parent(std::string_view path) {
  auto s = split(path);
  if (s.parts.empty()) return std::nullopt;
  auto t = trimmed(path);
  auto slash = t.rfind('/');
  if (slash == std::string_view::npos) return std::string();  // "a.pdf": the empty folder
  auto folder = t.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // The slash cut off was the root itself, so "/a" gives "/" and not the empty folder.
  if (folder.empty()) return std::string("/");
  return std::string(folder);
}

std::optional<std::string> file_name(std::string_view path) {
  auto s = split(path);
  if (s.parts.empty() || s.parts.back() == "..") return std::nullopt;
  return std::string(s.parts.back());
}

std::optional<std::string> extension(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  auto dot = name->rfind('.');
  // A final dot still counts: "a." gives an empty extension rather than none, and "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets no separator; adding one would turn the relative "a.pdf" into "/a.pdf".
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool same_components(std::string_view a, std::string_view b) {
  auto x = split(a), y = split(b);
  // The root flag counts too: "a" and "/a" have equal parts but differ.
  return x.absolute == y.absolute && x.parts == y.parts;
}

}  // namespace ludrin::path_parts
