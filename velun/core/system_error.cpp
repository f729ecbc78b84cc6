/*
 * Turns error codes, page text and paths into strings that can be shown, each in a single pass
 * with no shared state.
 */
#include "velun/core/system_error.hpp"

#include <cstdio>
#include <cstring>

namespace velun {

std::string os_error_text(int code) {
  char buffer[256];
  // This variant may return a static string and leave `buffer` untouched, so the result is read
  // through the returned pointer.
  const char* text = strerror_r(code, buffer, sizeof buffer);  // GNU variant
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare below 0x20; they are copied
  // unchanged.
  for (unsigned char c : path) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace velun
