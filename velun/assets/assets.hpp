// The asset protocol: the embedded, brotli-compressed web build and how requests find it.
#pragma once
#include <cstddef>
#include <cstdint>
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

// Answers a request path: trailing "/" removed, percent-decoded, then "/P", "/P.html",
// "/P/index.html", "/index.html" in that order (each miss logged at debug level).
std::optional<Asset> resolve(const Table& table, std::string_view request_path);

// MIME type from the content's signature where it has one, else from the extension.
std::string mime_type(std::string_view key, const Bytes& content);

std::optional<Bytes> brotli_decompress(const std::uint8_t* data, std::size_t size);

}  // namespace velun::assets
