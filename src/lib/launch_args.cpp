/*
 * Sorts command-line arguments and turns file URLs into paths. sort_launch_arguments puts each
 * argument after the program path into exactly one of three lists, testing for a deep link first,
 * then a file URL, then an existing path; parse_launch_files keeps only the files.
 * file_url_to_path is a separate route that never looks at the disk and falls back to the
 * undecoded text when utf8_error objects. Both routes share percent_decoded.
 */
#include "src/lib/launch_args.hpp"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string_view>

#include "config/identity.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/system_error.hpp"
#include "velun/plugins/deep_link.hpp"

namespace ludrin {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A symbolic link whose target is gone counts as missing, and so does a path that stat cannot
// reach for lack of permission.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string percent_decoded(std::string_view raw) {
  std::string decoded;
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // An escape counts only when two hex digits follow; otherwise the "%" is kept. "%2F" gives 2 *
    // 16 + 15 = 47, a "/", while "%4" and "%zz" come out unchanged.
    if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2])));
      i += 2;
    } else {
      decoded.push_back(raw[i]);
    }
  }
  return decoded;
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> local_file_url_path(const std::string& arg) {
  if (!starts_with_ci(arg, "file://")) return std::nullopt;
  std::string_view rest = std::string_view(arg).substr(7);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !(host.size() == 9 && starts_with_ci(host, "localhost"))) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // Cut before decoding, so an escaped "?" or "#" stays in the file name: "/a%3Fb?x" becomes
  // "/a%3Fb", then "/a?b".
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded = percent_decoded(path);
  // exists() passes the path as a C string, which ends at the first NUL, so a shorter path would
  // be tested instead.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

SortedArguments sort_launch_arguments(const std::vector<std::string>& args, const std::optional<std::string>& cwd) {
  static const std::vector<std::string> schemes{std::string(config::kDeepLinkScheme)};
  SortedArguments sorted;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (velun::plugins::is_scheme_url(arg, schemes)) {
      sorted.deep_links.push_back(arg);
      continue;
    }
    // A local file URL (as file managers hand them over) names its path; one of another host
    // names nothing we can open.
    if (starts_with_ci(arg, "file:")) {
      auto local = local_file_url_path(arg);
      if (local && exists(*local)) {
        sorted.files.push_back(*local);
        continue;
      }
      // A file on another machine (or no usable path at all): said in the log, so a file that
      // "does not open" can be traced.
      if (!local) add_log("⚠️ Not opening a file URL that names no local file: " + arg);
      sorted.other.push_back(arg);
      continue;
    }
    std::string path = arg;
    // An empty `cwd` adds nothing, so the path stays relative to this process's folder. Only
    // `files` gets the joined path; `other` keeps the argument as typed.
    if (cwd && !arg.empty() && arg[0] != '/') path = (std::filesystem::path(*cwd) / arg).string();
    if (!arg.empty() && exists(path)) sorted.files.push_back(path);
    else sorted.other.push_back(arg);
  }
  return sorted;
}

std::vector<std::string> parse_launch_files(const std::vector<std::string>& args, const std::optional<std::string>& cwd) {
  return sort_launch_arguments(args, cwd).files;
}

std::optional<std::string> utf8_error(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // `need` is the number of continuation bytes the lead byte calls for, 99 meaning it cannot
    // start a character. 0xC3 gives 1, so a valid pair moves `i` on by 2.
    std::size_t need = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 99;
    if (need == 99 || b == 0xC0 || b == 0xC1 || b > 0xF4)
      return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    std::size_t k = 1;
    for (; k <= need; ++k) {
      if (i + k >= s.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const auto c = static_cast<unsigned char>(s[i + k]);
      bool ok = (c & 0xC0) == 0x80;
      // Overlong forms, surrogates and values past U+10FFFF are refused at the second byte.
      if (k == 1 && ok) {
        if (b == 0xE0) ok = c >= 0xA0;
        else if (b == 0xED) ok = c < 0xA0;
        else if (b == 0xF0) ok = c >= 0x90;
        else if (b == 0xF4) ok = c < 0x90;
      }
      // `k` is also the count of bytes up to and including the bad one: E2 82 41 fails at k = 2,
      // "2 bytes from index 0". E2 82 at the end of the text is reported as incomplete instead.
      if (!ok) return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
    }
    i += need + 1;
  }
  return std::nullopt;
}

std::optional<std::string> file_url_to_path(const std::string& url) {
  static const std::string prefix = "file://";
  if (url.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string raw = url.substr(prefix.size());
  const std::string decoded = percent_decoded(raw);
  if (auto error = utf8_error(decoded)) {
    add_log("⚠️ Failed to decode file path: " + raw + " - " + *error);
    return raw;
  }
  return decoded;
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + velun::quoted_path(texts[i]);
  return out + "]";
}

}  // namespace ludrin
