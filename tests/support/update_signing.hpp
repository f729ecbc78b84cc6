// Test signing: a fresh Ed25519 key pair in minisign's file formats, and a small tar.gz writer
// that can also write entries an archive must never be allowed to hold.
#pragma once
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ludrin::testing {

inline std::string b64(const unsigned char* p, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}
inline std::string b64(const std::string& s) { return b64(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

struct SigningKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  SigningKey() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(pk.data(), sk.data());
  }
  // The public-key file as the build setting holds it: base64 of the whole file.
  std::string public_key_setting() const {
    std::vector<unsigned char> raw{'E', 'd'};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk.begin(), pk.end());
    return b64("untrusted comment: test public key\n" + b64(raw.data(), raw.size()) + "\n");
  }
  // The signature file text; `prehashed` signs the BLAKE2b-512 hash of the data.
  std::string sign_text(const std::string& data, bool prehashed = true,
                        const std::string& trusted = "timestamp:0\tfile:update.tar.gz") const {
    std::array<unsigned char, 64> sig{};
    if (prehashed) {
      std::array<unsigned char, 64> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), sk.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           sk.data());
    }
    std::vector<unsigned char> line{'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    std::vector<unsigned char> global(sig.begin(), sig.end());
    global.insert(global.end(), trusted.begin(), trusted.end());
    std::array<unsigned char, 64> gsig{};
    crypto_sign_detached(gsig.data(), nullptr, global.data(), global.size(), sk.data());
    return "untrusted comment: signature from test key\n" + b64(line.data(), line.size()) + "\ntrusted comment: " +
           trusted + "\n" + b64(gsig.data(), gsig.size()) + "\n";
  }
  // As the manifest carries it: base64 of the signature file.
  std::string sign(const std::string& data, bool prehashed = true) const { return b64(sign_text(data, prehashed)); }
  // A release's signature: its trusted comment names the version and the archive's file name.
  std::string release(const std::string& data, const std::string& version, const std::string& file = "update.tar.gz") const {
    return b64(sign_text(data, true, "timestamp:0\tfile:" + file + "\tversion:" + version));
  }
};

struct TarEntry {
  TarEntry(std::string name, std::string data, char type = '0', std::string link = {}, unsigned mode = 0644)
      : name(std::move(name)), data(std::move(data)), type(type), link(std::move(link)), mode(mode) {}
  std::string name;
  std::string data;  // file contents
  char type;         // '0' file, '5' folder, '2' link, '1' hard link
  std::string link;  // link target
  unsigned mode;
};

inline std::string tar_gz(const std::vector<TarEntry>& entries) {
  std::string tar;
  for (const auto& e : entries) {
    char h[512] = {0};
    std::snprintf(h, 100, "%s", e.name.c_str());
    std::snprintf(h + 100, 8, "%07o", e.mode);
    std::snprintf(h + 108, 8, "%07o", 0);
    std::snprintf(h + 116, 8, "%07o", 0);
    std::snprintf(h + 124, 12, "%011o", static_cast<unsigned>(e.type == '0' ? e.data.size() : 0));
    std::snprintf(h + 136, 12, "%011o", 0);
    h[156] = e.type;
    std::snprintf(h + 157, 100, "%s", e.link.c_str());
    std::memcpy(h + 257, "ustar\0" "00", 8);
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    tar.append(h, 512);
    if (e.type == '0') {
      tar += e.data;
      tar.append((512 - e.data.size() % 512) % 512, '\0');
    }
  }
  tar.append(1024, '\0');
  // gzip through a temporary file.
  char tmpl[] = "/tmp/ludrin-tar-XXXXXX";
  int fd = mkstemp(tmpl);
  gzFile gz = gzdopen(fd, "wb");
  gzwrite(gz, tar.data(), static_cast<unsigned>(tar.size()));
  gzclose(gz);
  std::ifstream in(tmpl, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::remove(tmpl);
  return s.str();
}

// A program folder's archive: the program (a script that prints its version) and a resource.
inline std::string app_archive(const std::string& program, const std::string& version) {
  return tar_gz({{"resources", "", '5', "", 0755},
                 {program, "#!/bin/sh\necho " + version + "\n", '0', "", 0755},
                 {"resources/version.txt", version + "\n"}});
}

}  // namespace ludrin::testing
