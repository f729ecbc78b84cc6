// Build-time tool: turns every file of the built web interface into one brotli stream and
// writes a static lookup table for the program.
//
//   asset_embedder <dist folder> <output folder>
//
// Outputs (rewritten only when their content changes, so an unchanged web build relinks nothing):
//   assets.bin               the compressed streams, back to back
//   embedded_assets_blob.S   pulls assets.bin into the program (.incbin)
//   embedded_assets.cpp      the sorted key table and the script hashes
// Compressed streams are cached by content hash in <output>/cache, so rebuilding after a
// small change recompresses only the changed files.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  fs::path path;
  std::string plain;
  std::string compressed;
  std::string script_hash;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_if_changed(const fs::path& p, const std::string& content) {
  if (fs::exists(p) && read_file(p) == content) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string hex(const unsigned char* d, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

std::string compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 1024, '\0');
  std::size_t size = out.size();
  // Quality 9 with a large window: close to the best ratio at a small fraction of the time of 11.
  if (!BrotliEncoderCompress(9, 24, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: asset_embedder <dist folder> <output folder>\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const fs::path dist = argv[1], out = argv[2];
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << "asset_embedder: " << (dist / "index.html") << " is missing; build the web interface first\n";
    return 1;
  }
  fs::create_directories(out / "cache");

  std::vector<File> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    File f;
    f.path = e.path();
    f.key = "/" + fs::relative(e.path(), dist).generic_string();
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      try {
        File& f = files[i];
        f.plain = read_file(f.path);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(f.plain.data()), f.plain.size());
        if (f.path.extension() == ".js") {
          char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
          sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
          f.script_hash = std::string("'sha256-") + b64 + "'";
        }
        const fs::path cached = out / "cache" / (hex(digest, sizeof digest) + ".br");
        if (fs::exists(cached)) {
          f.compressed = read_file(cached);
        } else {
          f.compressed = compress(f.plain);
          write_if_changed(cached, f.compressed);
        }
        f.plain.clear();
        f.plain.shrink_to_fit();
      } catch (const std::exception& e) {
        std::cerr << "asset_embedder: " << e.what() << "\n";
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  if (failed) return 1;

  std::string blob, table, hashes;
  std::size_t hash_count = 0;
  for (const auto& f : files) {
    table += "    {" + cpp_string(f.key) + ", " + std::to_string(blob.size()) + "u, " +
             std::to_string(f.compressed.size()) + "u},\n";
    blob += f.compressed;
    if (!f.script_hash.empty()) {
      hashes += "    " + cpp_string(f.script_hash) + ",\n";
      ++hash_count;
    }
  }
  if (hashes.empty()) hashes = "    \"\",\n";
  write_if_changed(out / "assets.bin", blob);
  write_if_changed(out / "embedded_assets_blob.S",
                   "    .section .rodata\n    .global ludrin_assets_blob\n    .type ludrin_assets_blob, @object\n"
                   "    .balign 16\nludrin_assets_blob:\n    .incbin \"" + (fs::absolute(out) / "assets.bin").string() +
                       "\"\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n");
  write_if_changed(out / "embedded_assets.cpp",
                   "// Generated by tools/asset_embedder from the built web interface. Do not edit.\n"
                   "#include \"src/lib/embedded_assets.hpp\"\n\n"
                   "extern \"C\" const std::uint8_t ludrin_assets_blob[];\n\n"
                   "namespace {\nusing namespace std::string_view_literals;\n"
                   "constexpr velun::assets::Entry kEntries[] = {\n" + table + "};\n"
                   "constexpr std::string_view kScriptHashes[] = {\n" + hashes + "};\n}  // namespace\n\n"
                   "namespace ludrin {\nconst velun::assets::Table& embedded_assets() {\n"
                   "  static const velun::assets::Table table{kEntries, " + std::to_string(files.size()) +
                       "u, ludrin_assets_blob, kScriptHashes, " + std::to_string(hash_count) + "u};\n"
                   "  return table;\n}\n}  // namespace ludrin\n");
  std::cout << "asset_embedder: " << files.size() << " assets, " << blob.size() << " compressed bytes\n";
  return 0;
}
