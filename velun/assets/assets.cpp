/*
 * Serves files from a table of brotli streams built into the program. A request path is turned
 * into a few candidate keys, the first one present in the sorted table gives an offset and size
 * into the shared blob, and that slice is decompressed and given a MIME type. Whole-file
 * decompression runs on top of the streaming decoder, which can also be used alone to read a
 * stream piece by piece.
 */
#include "velun/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "velun/core/log.hpp"
#include "velun/core/url.hpp"

namespace velun::assets {
namespace {

bool starts_with(std::string_view b, std::string_view magic, std::size_t at = 0) {
  // The size test must come first: compare throws if the start offset lies beyond the end of the
  // text.
  return b.size() >= at + magic.size() && b.compare(at, magic.size(), magic) == 0;
}

std::string_view extension(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  // A dot in a folder name doesn't count: "/v1.2/readme" has no extension, while "/a.tar.gz" gives
  // "gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

const Entry* Table::find(std::string_view key) const {
  const Entry* end = entries + count;
  // Binary search, so the entries must be sorted by key in plain byte order. An unsorted table
  // would make existing keys seem missing.
  const Entry* it = std::lower_bound(entries, end, key, [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != end && it->key == key ? it : nullptr;
}

std::optional<Bytes> Table::get(std::string_view key) const {
  // An empty result can mean an unknown key or a stream that doesn't decompress; callers can't
  // tell which.
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  return brotli_decompress(blob + e->offset, e->size);
}

struct StreamDecoder::State {
  BrotliDecoderState* decoder = nullptr;
  // Points into the caller's buffer, which isn't copied and so must outlive the decoder. Each read
  // moves it forward.
  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;
  bool done = false;
  bool failed = false;
};

StreamDecoder::StreamDecoder(const std::uint8_t* data, std::size_t size) : state_(std::make_unique<State>()) {
  state_->decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  state_->failed = state_->decoder == nullptr;
  state_->next_in = data;
  state_->avail_in = size;
}

StreamDecoder::~StreamDecoder() {
  if (state_->decoder) BrotliDecoderDestroyInstance(state_->decoder);
}

// Returns the number of bytes written, 0 at the end of the stream, or nothing on failure. Failure
// is permanent, and bytes already written by the failing call must be ignored. A capacity of 0
// also returns 0, so callers that take 0 as the end must always offer space.
std::optional<std::size_t> StreamDecoder::read(std::uint8_t* out, std::size_t capacity) {
  State& s = *state_;
  if (s.failed) return std::nullopt;
  if (s.done || capacity == 0) return 0;
  std::size_t avail_out = capacity;
  std::uint8_t* next_out = out;
  // Loops only while the decoder takes input without giving output (it always has all input).
  while (avail_out == capacity) {
    auto r = BrotliDecoderDecompressStream(s.decoder, &s.avail_in, &s.next_in, &avail_out, &next_out, nullptr);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // The last bytes may arrive together with success, so they are returned now and the next
      // call reports the end.
      s.done = true;
      break;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    s.failed = true;  // an error, or more input wanted where there is none: the stream is cut short
    return std::nullopt;
  }
  return capacity - avail_out;
}

std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size) {
  StreamDecoder decoder(data, size);
  // Starts from a guess of four times the compressed size, at least 4096: 1000 bytes get 4096,
  // 2000 get 8000. The final resize cuts it to the real length.
  Bytes out(std::max<std::size_t>(size * 4, 4096));
  std::size_t total = 0;
  for (;;) {
    // Growing a full buffer before reading keeps the offered space above zero, so a 0 from read()
    // can only mean the end.
    if (total == out.size()) out.resize(out.size() * 2);
    auto n = decoder.read(out.data() + total, out.size() - total);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    total += *n;
  }
  out.resize(total);
  return out;
}

// Content signatures win over the name, so PNG bytes stored under "/logo.txt" are image/png. The
// extension decides only when no signature matches.
std::string mime_type(std::string_view key, std::string_view b) {
  // The explicit length is needed because the signature starts with a zero byte, where an ordinary
  // C string would end.
  if (starts_with(b, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts_with(b, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(b, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return "image/gif";
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return "image/webp";
  if (starts_with(b, "%PDF-")) return "application/pdf";
  if (starts_with(b, "wOF2")) return "font/woff2";
  if (starts_with(b, "wOFF")) return "font/woff";
  if (starts_with(b, std::string_view("\0\0\1\0", 4)) && extension(key) == "ico")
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
  // A name without an extension, such as "/LICENSE", counts as text, and an unknown extension as
  // plain bytes.
  return ext.empty() ? "text/plain" : "application/octet-stream";
}

std::optional<Found> find_for_request(const Table& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  // Decoding follows the trimming, so an encoded slash at the end, %2F, is kept as part of the
  // name.
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and last "/index.html". That final
  // entry lets a single-page interface handle its own routes, so nothing is found only if the
  // table lacks "/index.html".
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  const std::string fallbacks[] = {path + ".html", path + "/index.html", "index.html"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) log::debug("velun::assets", "Asset `" + path + "` not found; fallback to " + fallbacks[i - 1]);
    if (const Entry* e = table.find(candidates[i])) return Found{candidates[i], e};
  }
  return std::nullopt;
}

std::optional<Asset> resolve(const Table& table, std::string_view request_path) {
  auto found = find_for_request(table, request_path);
  if (!found) return std::nullopt;
  auto bytes = brotli_decompress(table.blob + found->entry->offset, found->entry->size);
  if (!bytes) return std::nullopt;
  Asset a;
  a.key = std::move(found->key);
  // Uses the key that was found, not the requested path: a route answered by "/index.html" is
  // typed as HTML. It must run before the bytes are moved out below.
  a.mime = mime_type(a.key, *bytes);
  a.bytes = std::move(*bytes);
  return a;
}

}  // namespace velun::assets
