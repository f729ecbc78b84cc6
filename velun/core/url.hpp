// A small URL parser and the allow-list helpers built on it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velun {

struct Url {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower case; IPv6 keeps its brackets; none for "about:blank", "data:..."
  std::optional<int> port;          // only when written
  std::string rest;                 // path, query and fragment as written
  std::string text;                 // the whole URL as given

  // "scheme://host[:port]"; for a URL without host the literal "null".
  std::string origin() const;
};

std::optional<Url> parse_url(std::string_view text);

// Exact origin match against a list ("velun://localhost", "http://localhost:5173").
bool origin_allowed(std::string_view page_url, const std::vector<std::string>& allowed_origins);

// Glob on labels: "*" matches any run of characters ("main-*").
bool glob_match(std::string_view pattern, std::string_view text);

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// "%41" -> "A"; invalid UTF-8 sequences become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace velun
