#include "velun/core/downloads.hpp"

#include <cstdint>

namespace velun::downloads {
namespace {

// The length of the well-formed UTF-8 sequence at `s[i]` and its code point; 0 when malformed.
std::size_t decode(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  std::size_t n;
  std::uint32_t min;
  if (b < 0x80) { cp = b; return 1; }
  if ((b & 0xE0) == 0xC0) { n = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Control characters, and the format characters that reorder text (they make "fdp.exe" read "exe.pdf").
bool unwanted(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The longest prefix of well-formed UTF-8 `s` of at most `bytes` bytes that ends on a character boundary.
std::string_view cut(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

constexpr std::size_t kMaxExtensionBytes = 16;  // ".pdf", ".tar.gz"'s ".gz", ...: longer is no extension

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // Only the last path part: a page may suggest "../../.bashrc" or "C:\\x\\y.pdf".
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string clean;
  clean.reserve(suggested.size());
  for (std::size_t i = 0; i < suggested.size();) {
    std::uint32_t cp = 0;
    std::size_t n = decode(suggested, i, cp);
    if (n == 0) {
      ++i;  // a stray byte: dropped, the dialog and the file system want UTF-8
      continue;
    }
    if (!unwanted(cp)) clean.append(suggested.substr(i, n));
    i += n;
  }
  std::string_view name = trim(clean);
  if (name.find_first_not_of('.') == std::string_view::npos) return std::string(kFallbackName);
  if (name.size() <= kMaxNameBytes) return std::string(name);

  std::string_view extension;
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes)
    extension = name.substr(dot);
  std::string out(trim(cut(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size())));
  out.append(extension);
  return out;
}

std::filesystem::path start_folder(const std::optional<std::filesystem::path>& downloads_folder,
                                   const std::filesystem::path& home) {
  std::error_code ec;
  if (downloads_folder && !downloads_folder->empty() && std::filesystem::is_directory(*downloads_folder, ec))
    return *downloads_folder;
  return home;
}

std::optional<std::filesystem::path> test_folder(bool automation, const char* variable_value) {
  if (!automation || !variable_value || !*variable_value) return std::nullopt;
  std::filesystem::path folder(variable_value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder.lexically_normal();
}

std::filesystem::path destination_in(const std::filesystem::path& folder, std::string_view suggested) {
  return folder / safe_file_name(suggested);
}

}  // namespace velun::downloads
