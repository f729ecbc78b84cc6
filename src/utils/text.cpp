#include "src/utils/text.hpp"

namespace ludrin {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i`; answers its length, 0 when the bytes are not UTF-8.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  out = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    out = (out << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t c = 0;
    std::size_t len = decode(text, start, c);
    if (len == 0 || !is_white_space(c)) break;
    start += len;
  }
  // From the end: step back over continuation bytes to the start of the last code point.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    char32_t c = 0;
    std::size_t len = decode(text, begin, c);
    if (len != end - begin || !is_white_space(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace ludrin
