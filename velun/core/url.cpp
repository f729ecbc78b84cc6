/*
 * Splits a URL by hand into scheme, host, port and remainder, and builds the origin check on that
 * result. Parsing refuses malformed schemes, brackets and ports by returning nothing, and a
 * missing host is kept apart from an error. The star glob and the UTF-8 repair work on plain
 * strings; percent decoding ends with that repair.
 */
#include "velun/core/url.hpp"

#include <algorithm>
#include <cctype>

namespace velun {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Returns -1 for a character that is not a hex digit, which percent_decode uses as its test.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string sanitize_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    // The lead byte gives the sequence length; 0 marks a continuation byte or a lead that UTF-8
    // does not have.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    // 0xC0 and 0xC1 would encode ASCII in two bytes, an overlong form.
    if (ok && len == 2) ok = c >= 0xC2;
    if (ok && len == 3) {
      unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      // Refuses overlong forms and the surrogate range.
      ok = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok && len == 4) {
      unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      ok = cp >= 0x10000 && cp <= 0x10FFFF;
    }
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Advances one byte, not the whole claimed length, so a good character after a broken one
      // survives: E2 82 41 becomes two U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

}  // namespace

// Repair leaves valid text unchanged, and each bad byte grows to three, so equality means nothing
// was replaced. A U+FFFD already in the text is valid.
bool is_valid_utf8(std::string_view text) { return sanitize_utf8(std::string(text)) == text; }

std::string Url::origin() const {
  if (!host) return "null";
  std::string o = scheme + "://" + *host;
  if (port) o += ":" + std::to_string(*port);
  return o;
}

std::optional<Url> parse_url(std::string_view text) {
  Url url;
  url.text = std::string(text);
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  url.scheme = lower(scheme);
  auto rest = text.substr(colon + 1);
  // "about:blank" ends here with rest "blank" and no host.
  if (rest.substr(0, 2) != "//") {
    url.rest = std::string(rest);
    return url;
  }
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  url.rest = end == std::string_view::npos ? "" : std::string(rest.substr(end));
  // Drops user information up to the last "@": "user:pw@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  // "host:" is accepted and counts as having no port.
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    // Five digits at most, so the value fits an int before the range check.
    int p = std::stoi(std::string(port));
    if (p > 65535) return std::nullopt;
    url.port = p;
  }
  if (!host.empty()) url.host = lower(host);
  return url;
}

bool origin_allowed(std::string_view page_url, const std::vector<std::string>& allowed_origins) {
  auto url = parse_url(page_url);
  // URLs without a host are refused even if the list contains "null".
  if (!url || !url->host) return false;
  auto origin = url->origin();
  return std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end();
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // `star` is the last star seen and `mark` the text position where its run currently ends.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Mismatch: let the last star take one more character and retry. "a*bc" on "abbc" first
      // fails at the second "b", then matches with the star holding "b". Earlier stars need no
      // revisiting.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape such as "%4" or "%zz" is copied literally.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      raw += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      raw += text[i];
    }
  }
  // Repaired after decoding, since one character may span several escapes, as in "%C3%A9".
  return sanitize_utf8(raw);
}

}  // namespace velun
