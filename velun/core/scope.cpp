/*
 * Decides whether a path or URL may be used under a command's scope. Both CommandScope methods go
 * through one helper that walks the JSON entries and hands each pattern to a matcher, deny list
 * first. Paths use a recursive glob in which separators count; URLs are parsed, compared by
 * scheme, host and port, and then globbed on the remainder.
 */
#include "velun/core/scope.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "velun/core/url.hpp"

namespace velun {
namespace {

// An entry that is not an object, or has no string under `key`, matches nothing. With an empty
// allow list the answer is false.
bool permits(const CommandScope& scope, const char* key, const std::function<bool(std::string_view)>& matches) {
  auto hit = [&](const json& value) {
    if (!value.is_object()) return false;
    auto it = value.find(key);
    return it != value.end() && it->is_string() && matches(it->get<std::string>());
  };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), hit)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(), hit);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, hence the cast through unsigned char.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<int> default_port(const std::string& scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

}  // namespace

bool path_glob_match(std::string_view pattern, std::string_view path) {
  // Backtracking over the pattern; "**" may cross separators, "*" may not.
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t p, std::size_t t) -> bool {
    while (p < pattern.size()) {
      // The remainder is tried at each position from `t` to the end, so the run may be empty or
      // the whole tail.
      if (pattern.compare(p, 2, "**") == 0) {
        while (p < pattern.size() && pattern[p] == '*') ++p;
        for (std::size_t k = t; k <= path.size(); ++k)
          if (match(p, k)) return true;
        return false;
      }
      if (pattern[p] == '*') {
        ++p;
        for (std::size_t k = t; k <= path.size(); ++k) {
          if (match(p, k)) return true;
          if (k < path.size() && path[k] == '/') return false;
        }
        return false;
      }
      if (t >= path.size()) return false;
      if (pattern[p] == '?') {
        if (path[t] == '/') return false;
      } else if (pattern[p] != path[t]) {
        return false;
      }
      ++p;
      ++t;
    }
    return t == path.size();
  };
  return match(0, 0);
}

bool url_pattern_match(std::string_view pattern, std::string_view text) {
  auto colon = pattern.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower(pattern.substr(0, colon));
  // Characters that URL parsers disagree on (a backslash read as a slash, spaces, controls)
  // never match: the check must see the host that the request would reach.
  for (unsigned char c : text)
    if (c <= ' ' || c == '\\' || c == 0x7f) return false;
  auto url = parse_url(text);
  if (!url || url->scheme != scheme) return false;
  std::string_view rest = pattern.substr(colon + 1);
  // Without "//" the glob covers what follows the scheme's colon, taken from the URL as given.
  if (rest.substr(0, 2) != "//") return glob_match(rest, std::string_view(url->text).substr(url->scheme.size() + 1));
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  std::string host = lower(rest.substr(0, slash));
  const std::string_view path = slash == std::string_view::npos ? "*" : rest.substr(slash);
  // An origin with a port ("https://host:8443/*") matches that port only; without one, the
  // scheme's default port.
  std::optional<int> wanted_port = default_port(scheme);
  // A colon counts as a port separator when no "]" follows it: "[::1]" has no port, "[::1]:8080"
  // has 8080.
  if (auto colon_at = host.rfind(':'); colon_at != std::string::npos && host.find(']', colon_at) == std::string::npos) {
    const std::string digits = host.substr(colon_at + 1);
    // At most five digits, so stoi cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    wanted_port = std::stoi(digits);
    host.resize(colon_at);
  }
  if (!url->host || (host != "*" && *url->host != host)) return false;
  if ((url->port ? url->port : default_port(scheme)) != wanted_port) return false;
  std::string url_rest = url->rest.empty() ? "/" : url->rest;
  return glob_match(path, url_rest);
}

bool CommandScope::permits_path(std::string_view path) const {
  return permits(*this, "path", [&](std::string_view pattern) { return path_glob_match(pattern, path); });
}

bool CommandScope::permits_url(std::string_view url) const {
  return permits(*this, "url", [&](std::string_view pattern) { return url_pattern_match(pattern, url); });
}

}  // namespace velun
