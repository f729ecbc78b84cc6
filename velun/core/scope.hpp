// The scope a granted "plugin:" command runs under: the values it may and may not touch.
// Plugins check their own arguments (a path, a URL) against it; deny values win.
#pragma once
#include <string_view>
#include <vector>

#include "velun/core/json.hpp"

namespace velun {

struct CommandScope {
  std::vector<json> allow;
  std::vector<json> deny;

  // Values are maps; `key` names the field a plugin checks ("path", "url").
  bool permits_path(std::string_view path) const;  // {"path": glob}
  bool permits_url(std::string_view url) const;    // {"url": URL pattern}
};

// Path globs: "**" matches any run of characters, "/" included; "*" any run without "/";
// "?" one character other than "/". A leading dot needs no literal dot in the pattern.
bool path_glob_match(std::string_view pattern, std::string_view path);

// URL patterns: "scheme:*" matches every URL of that scheme; "scheme://host/path-glob" matches
// URLs of that scheme and host on the scheme's default port ("*" as host: any host) whose path,
// query and fragment match the glob ("*" matches anything there). No path in the pattern: any path.
bool url_pattern_match(std::string_view pattern, std::string_view url);

}  // namespace velun
