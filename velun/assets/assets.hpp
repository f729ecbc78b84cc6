// The asset protocol: the embedded, brotli-compressed web build and how requests find it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velun/core/json.hpp"

namespace velun::assets {

struct Entry {
  std::string_view key;  // URL path, begins with "/"
  std::size_t offset;    // into the blob
  std::size_t size;      // compressed size
};

// A static table made at build time by tools/asset_embedder; entries sorted by key.
struct Table {
  const Entry* entries = nullptr;
  std::size_t count = 0;
  const std::uint8_t* blob = nullptr;
  const std::string_view* script_hashes = nullptr;  // "'sha256-...'" of every .js asset
  std::size_t script_hash_count = 0;

  const Entry* find(std::string_view key) const;
  // Exact key lookup, decompressed anew.
  std::optional<Bytes> get(std::string_view key) const;
};

struct Asset {
  std::string key;
  Bytes bytes;
  std::string mime;
};

// The entry a request path finds: trailing "/" removed, percent-decoded, then "/P", "/P.html",
// "/P/index.html", "/index.html" in that order (each miss logged at debug level). Nothing is decoded.
struct Found {
  std::string key;
  const Entry* entry;
};
std::optional<Found> find_for_request(const Table& table, std::string_view request_path);

// Answers a request path by the order above, decoded whole.
std::optional<Asset> resolve(const Table& table, std::string_view request_path);

// MIME type from the content's signature where it has one, else from the extension. `content`
// may be just the start of the content: signatures need at most its first 12 bytes.
std::string mime_type(std::string_view key, std::string_view content);
inline std::string mime_type(std::string_view key, const Bytes& content) {
  return mime_type(key, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// Decodes one brotli stream piece by piece, so an asset can be answered while it is decoded
// (on whatever thread reads it; one thread at a time).
class StreamDecoder {
 public:
  StreamDecoder(const std::uint8_t* data, std::size_t size);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Fills `out` with up to `capacity` further plain bytes and answers how many; 0 at the end.
  // Nothing when the stream is corrupt or ends early.
  std::optional<std::size_t> read(std::uint8_t* out, std::size_t capacity);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size);

}  // namespace velun::assets
