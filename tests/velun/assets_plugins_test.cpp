/*
 * Tests asset lookup and decompression, and the filter on links the shell may open. The lookup
 * test packs small Brotli-compressed files into one blob with an entry table, the layout that
 * resolve() and get() read from. The streaming test decodes a larger text with several buffer
 * sizes and then feeds the decoder truncated input. The shell test compares decisions before and
 * after the plugin is initialized.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <thread>

#include "velun/assets/assets.hpp"
#include "velun/plugins/shell.hpp"

namespace velun {
namespace {

std::string compress(const std::string& s) {
  std::string out(BrotliEncoderMaxCompressedSize(s.size()) + 64, '\0');
  // n goes in as the buffer's capacity and comes back as the number of bytes written, which is why
  // the string is then cut to n.
  std::size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const uint8_t*>(s.data()), &n,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

TEST(Assets, LookupOrderFallbacksAndMimeTypes) {
  // The wasm content needs its explicit length of 8, because it begins with a NUL byte that would
  // end a plain C string.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"/a b.txt", "spaced"}, {"/assets/app.js", "export{}"}, {"/assets/engine.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/index.html", "<html>index</html>"}, {"/merge.html", "<html>merge</html>"}, {"/settings/index.html", "settings"}};
  std::string blob;
  std::vector<std::string> keys;
  std::vector<assets::Entry> entries;
  // Without this, growth of the vector would move the strings, and any view an entry took of
  // keys.back() would dangle.
  keys.reserve(files.size());
  for (const auto& [key, content] : files) {
    auto c = compress(content);
    keys.push_back(key);
    // The offset is the blob's size before this file is appended, so the entry has to be added
    // ahead of the append below.
    entries.push_back({keys.back(), blob.size(), c.size()});
    blob += c;
  }
  assets::Table table{entries.data(), entries.size(), reinterpret_cast<const uint8_t*>(blob.data())};
  struct Case {
    std::string path, key, mime;
  };
  // The rows cover the fallbacks: /merge finds /merge.html, /settings finds the index page in its
  // folder, and /a/b/c, which matches nothing, ends at the root index. Percent escapes are decoded
  // before the lookup, as %20 shows.
  for (const auto& c : std::vector<Case>{
           {"/", "/index.html", "text/html"},
           {"", "/index.html", "text/html"},
           {"/index.html", "/index.html", "text/html"},
           {"/merge", "/merge.html", "text/html"},
           {"/merge/", "/merge.html", "text/html"},
           {"/settings", "/settings/index.html", "text/html"},
           {"/a/b/c", "/index.html", "text/html"},
           {"/a%20b.txt", "/a b.txt", "text/plain"},
           {"/assets/app.js", "/assets/app.js", "text/javascript"},
           {"/assets/engine.wasm", "/assets/engine.wasm", "application/wasm"},
       }) {
    auto a = assets::resolve(table, c.path);
    ASSERT_TRUE(a) << c.path;
    EXPECT_EQ(a->key, c.key) << c.path;
    EXPECT_EQ(a->mime, c.mime) << c.path;
  }
  auto merge = table.get("/merge.html");
  ASSERT_TRUE(merge);
  EXPECT_EQ(std::string(merge->begin(), merge->end()), "<html>merge</html>");
  // get() takes exact keys only; the fallback to the index page belongs to resolve().
  EXPECT_FALSE(table.get("/missing"));
  // Signatures win over extensions.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_EQ(assets::mime_type("/x.bin", png), "image/png");
  EXPECT_EQ(assets::mime_type("/worker.mjs", Bytes{}), "text/javascript");
}

TEST(Assets, StreamDecoderGivesTheContentPieceByPieceAndRefusesACutStream) {
  std::string plain;
  // The multiplier scatters the numbers, 0, 7919, 5831 and so on, so the lines do not simply count
  // up. Each line has at most 11 bytes, so the text stays under 220,000 bytes and the 1 MiB buffer
  // is larger than all of it.
  for (int i = 0; i < 20000; ++i) plain += "line " + std::to_string(i * 7919 % 10007) + "\n";
  const std::string packed = compress(plain);
  const auto* data = reinterpret_cast<const uint8_t*>(packed.data());
  // Any read size gives the same bytes, then 0 for good.
  for (std::size_t piece : {1u, 13u, 4096u, 1u << 20}) {
    assets::StreamDecoder decoder(data, packed.size());
    std::string out;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
      auto n = decoder.read(buffer.data(), buffer.size());
      ASSERT_TRUE(n) << piece;
      if (*n == 0) break;
      out.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    EXPECT_EQ(out, plain) << piece;
    EXPECT_EQ(decoder.read(buffer.data(), buffer.size()), std::optional<std::size_t>(0));
  }
  // A cut-short stream ends in an error, not in short content.
  for (const auto& bad : {packed.substr(0, packed.size() / 2), packed.substr(0, packed.size() - 1)}) {
    assets::StreamDecoder decoder(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
    std::vector<uint8_t> buffer(1 << 20);
    // An empty optional means a decoding error and 0 means a proper end. The loop stops on both,
    // so the check after it tells them apart.
    std::optional<std::size_t> n;
    std::size_t total = 0;
    while ((n = decoder.read(buffer.data(), buffer.size())) && *n > 0) total += *n;
    EXPECT_FALSE(n) << "decoded " << total << " bytes of a cut stream without an error";
    EXPECT_FALSE(assets::brotli_decompress(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
  }
  // The type from just the first bytes.
  EXPECT_EQ(assets::mime_type("/assets/engine.bin", std::string_view("\0asm\1\0", 6)), "application/wasm");
  EXPECT_EQ(assets::mime_type("/favicon.ico", std::string_view("\0\0\1\0\2", 5)), "image/vnd.microsoft.icon");
}

TEST(Shell, OpenTargetsMatchTheConfiguredPattern) {
  std::vector<std::string> opened;
  plugins::ShellPlugin shell([&](const std::string& url) -> std::optional<std::string> {
    opened.push_back(url);
    return std::nullopt;
  });
  EXPECT_FALSE(shell.open_allowed("https://example.com"));  // not enabled yet
  AppHandle* none = nullptr;
  shell.initialize(*none, json{{"open", true}});
  for (std::string ok : {"https://example.com/x", "http://a.b", "mailto:ana@example.com", "tel:12345"})
    EXPECT_TRUE(shell.open_allowed(ok)) << ok;
  for (std::string bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "ftp://host/x", "diduzidavez://x"})
    EXPECT_FALSE(shell.open_allowed(bad)) << bad;
}

}  // namespace
}  // namespace velun
