#include "velun/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "velun/core/log.hpp"
#include "velun/core/url.hpp"

namespace velun::assets {
namespace {

bool starts_with(const Bytes& b, std::string_view magic, std::size_t at = 0) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

std::string_view extension(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

const Entry* Table::find(std::string_view key) const {
  const Entry* end = entries + count;
  const Entry* it = std::lower_bound(entries, end, key, [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != end && it->key == key ? it : nullptr;
}

std::optional<Bytes> Table::get(std::string_view key) const {
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  return brotli_decompress(blob + e->offset, e->size);
}

std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  Bytes out;
  out.resize(std::max<std::size_t>(size * 4, 4096));
  std::size_t avail_in = size, avail_out = out.size(), total = 0;
  const std::uint8_t* next_in = data;
  std::uint8_t* next_out = out.data();
  BrotliDecoderResult r;
  for (;;) {
    r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, &total);
    if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    std::size_t used = out.size() - avail_out;
    out.resize(out.size() * 2);
    next_out = out.data() + used;
    avail_out = out.size() - used;
  }
  BrotliDecoderDestroyInstance(state);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  out.resize(total);
  return out;
}

std::string mime_type(std::string_view key, const Bytes& b) {
  if (starts_with(b, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(b, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return "image/gif";
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return "image/webp";
  if (starts_with(b, "%PDF-")) return "application/pdf";
  if (starts_with(b, "wOF2")) return "font/woff2";
  if (starts_with(b, "wOFF")) return "font/woff";
  if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && extension(key) == "ico")
    return "image/vnd.microsoft.icon";
  static const std::pair<std::string_view, std::string_view> by_extension[] = {
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"wasm", "application/wasm"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"pfb", "application/x-font-type1"}, {"txt", "text/plain"},
      {"toml", "application/toml"}, {"pdf", "application/pdf"}, {"xml", "application/xml"},
      {"bcmap", "application/octet-stream"},
  };
  auto ext = extension(key);
  std::string lower(ext);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, mime] : by_extension)
    if (lower == e) return std::string(mime);
  return ext.empty() ? "text/plain" : "application/octet-stream";
}

std::optional<Asset> resolve(const Table& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  const std::string fallbacks[] = {path + ".html", path + "/index.html", "index.html"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) log::debug("velun::assets", "Asset `" + path + "` not found; fallback to " + fallbacks[i - 1]);
    if (const Entry* e = table.find(candidates[i])) {
      auto bytes = brotli_decompress(table.blob + e->offset, e->size);
      if (!bytes) return std::nullopt;
      Asset a;
      a.key = candidates[i];
      a.mime = mime_type(a.key, *bytes);
      a.bytes = std::move(*bytes);
      return a;
    }
  }
  return std::nullopt;
}

}  // namespace velun::assets
