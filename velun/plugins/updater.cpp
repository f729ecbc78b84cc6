/*
 * Finds a newer release, checks it against the configured public key and swaps it into the install
 * folder. check() asks the endpoints in turn for a manifest and believes its version and file only
 * as far as the signature's own comment repeats them. download_and_install() repeats those tests,
 * fetches the archive into a staging folder, verifies its bytes, and only then unpacks it and
 * renames folders. The staging folder is removed on the way out, on failure as well.
 * exec_program() can then start the new copy, whose plugin initialisation deletes the old one.
 */
#include "velun/plugins/updater.hpp"

#include "velun/core/message.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "velun/core/url.hpp"

namespace velun::plugins::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr std::uint64_t kMaxDownloadBytes = 4ull << 30;

void ensure_sodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library could not start");
}

// Line breaks, spaces and tabs are skipped; any other stray character fails. Four characters yield
// at most three bytes, so a buffer as long as the text is large enough, and len trims it
// afterwards.
std::vector<unsigned char> base64_decode(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    throw UpdateError("invalid base64");
  out.resize(len);
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The text of a minisign file, whether given as is or base64-encoded as a whole.
std::string file_text(std::string_view given) {
  if (given.find("untrusted comment:") != std::string_view::npos) return std::string(given);
  try {
    auto raw = base64_decode(given);
    std::string text(raw.begin(), raw.end());
    // Text that decodes but lacks the marker is a bare key line, which is itself base64, so the
    // original goes back to the caller for parsing.
    if (text.find("untrusted comment:") != std::string::npos) return text;
  } catch (const UpdateError&) {
  }
  return std::string(given);
}

// sig covers the data, or its hash when prehashed is set; global_sig covers sig followed by
// trusted_comment, which ties the comment to this one signature.
struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> sig{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_sig{};
};

Signature parse_signature(std::string_view given) {
  const auto lines = lines_of(file_text(given));
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    throw UpdateError("the signature is not in the expected format");
  Signature s;
  std::vector<unsigned char> raw;
  try {
    raw = base64_decode(lines[1]);
  } catch (const UpdateError&) {
    throw UpdateError("the signature is not valid base64");
  }
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, which gives the
  // offsets 2 and 10 used below.
  if (raw.size() != 74) throw UpdateError("the signature has the wrong length");
  if (raw[0] == 'E' && raw[1] == 'd') s.prehashed = false;
  else if (raw[0] == 'E' && raw[1] == 'D') s.prehashed = true;
  else throw UpdateError("the signature uses an unsupported algorithm");
  std::memcpy(s.key_id.data(), raw.data() + 2, 8);
  std::memcpy(s.sig.data(), raw.data() + 10, 64);
  s.trusted_comment = lines[2].substr(std::strlen("trusted comment: "));
  std::vector<unsigned char> global;
  try {
    global = base64_decode(lines[3]);
  } catch (const UpdateError&) {
    throw UpdateError("the signature's trusted comment signature is not valid base64");
  }
  if (global.size() != 64) throw UpdateError("the signature's trusted comment signature has the wrong length");
  std::memcpy(s.global_sig.data(), global.data(), 64);
  return s;
}

// Checks everything except the data's own signature; answers the parsed signature.
Signature check_envelope(const PublicKey& key, std::string_view signature) {
  ensure_sodium();
  Signature s = parse_signature(signature);
  if (s.key_id != key.key_id) throw UpdateError("the signature was made with a different key");
  // Rebuilds the signed message: the 64 signature bytes directly followed by the comment, without
  // its line prefix or a line end.
  std::vector<unsigned char> signed_comment(s.sig.begin(), s.sig.end());
  signed_comment.insert(signed_comment.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  if (crypto_sign_verify_detached(s.global_sig.data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    throw UpdateError("the signature's trusted comment does not match");
  return s;
}

void verify_payload(const PublicKey& key, const Signature& s, const unsigned char* data, std::size_t size) {
  if (crypto_sign_verify_detached(s.sig.data(), data, size, key.key.data()) != 0)
    throw UpdateError("the signature does not match the download");
}

bool is_loopback_host(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// https everywhere; plain http only to this machine. A ".invalid" host (the build's placeholder
// when no update host is deployed) never resolves, so it is not even looked up.
void check_url(const std::string& text, const char* what) {
  auto parsed = velun::parse_url(text);
  if (!parsed || !parsed->host) throw UpdateError(std::string("the ") + what + " is not a valid URL: " + text);
  if (parsed->host->ends_with(".invalid") || *parsed->host == "invalid")
    throw UpdateError(std::string("no ") + what + " is configured for this build");
  if (parsed->scheme == "https") return;
  if (parsed->scheme == "http" && is_loopback_host(*parsed->host)) return;
  throw UpdateError(std::string("the ") + what + " must use https: " + text);
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// The caller owns the handle and must clean it up, here through CurlDeleter. libcurl copies string
// options, so url need not outlive this call.
CURL* new_curl(const std::string& url) {
  // Runs once per process, with other threads waiting for it; a failed start is remembered and
  // later calls throw as well.
  static const bool inited = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!inited) throw UpdateError("the network library could not start");
  CURL* c = curl_easy_init();
  if (!c) throw UpdateError("the network library could not start");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // A loopback address may be fetched over http, but a redirect from it may only lead to https.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Less than 1 byte per second for 60 seconds aborts the transfer. A stalled download ends this
  // way without a limit on its total time, which check() adds for manifests.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "ludrin-rivor-updater");
  return c;
}

void perform(CURL* c, const char* what) {
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(c);
  // A write error means that a callback refused data, so it is left to the caller, which knows
  // why: the download then looks at its size flag and its stream.
  if (rc != CURLE_OK && rc != CURLE_WRITE_ERROR)
    throw UpdateError(std::string(what) + " failed: " + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_OK && (status < 200 || status >= 300))
    throw UpdateError(std::string(what) + " failed: the server answered " + std::to_string(status));
}

// ---- tar ----

std::uint64_t octal(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
  // Stops at the first character that is not an octal digit, so a NUL or space terminator ends the
  // number: "0000644" gives 420. A field without digits gives 0.
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) v = v * 8 + static_cast<std::uint64_t>(p[i] - '0');
  return v;
}

std::string field(const char* p, std::size_t n) { return std::string(p, strnlen(p, n)); }

// A relative name with no "..", no empty path; "./" prefixes and trailing slashes dropped.
std::optional<fs::path> safe_relative(const std::string& name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path out;
  std::istringstream in(name);
  std::string part;
  while (std::getline(in, part, '/')) {
    // "./app//bin/" gives app/bin, while "./" gives an empty path rather than nothing;
    // unpack_archive accepts that only for a folder.
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    out /= part;
  }
  return out;
}

// Feeds the tar reader with decompressed bytes in exact amounts. The stream position is the only
// state, so an entry's data and padding must be consumed before the next header is read.
class GzReader {
 public:
  explicit GzReader(const fs::path& path) : gz_(gzopen(path.c_str(), "rb")) {
    if (!gz_) throw UpdateError("the archive cannot be opened");
  }
  ~GzReader() { gzclose(gz_); }
  // Reads exactly n bytes; false at a clean end before any byte.
  bool read(char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      int r = gzread(gz_, buf + got, static_cast<unsigned>(std::min<std::size_t>(n - got, 1u << 20)));
      if (r < 0) throw UpdateError("the archive is damaged");
      if (r == 0) {
        // Only the header loop may treat this as the end of the archive; the other callers turn
        // false into an error.
        if (got == 0) return false;
        throw UpdateError("the archive ends early");
      }
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  std::string read_data(std::uint64_t size) {
    // Checked before allocating, because the size comes from the archive: this data is held in
    // memory, at most 16 MiB at a time.
    if (size > (16u << 20)) throw UpdateError("the archive has an oversized header");
    std::string s(size, '\0');
    if (size && !read(s.data(), size)) throw UpdateError("the archive ends early");
    skip_padding(size);
    return s;
  }
  void skip_padding(std::uint64_t size) {
    char pad[512];
    // Tar data fills whole 512-byte blocks: 700 bytes leave 324 to skip, and the outer modulo
    // turns 512 into 0 for exact multiples and for empty data.
    std::size_t rest = (512 - size % 512) % 512;
    if (rest && !read(pad, rest)) throw UpdateError("the archive ends early");
  }

 private:
  gzFile gz_;
};

// Walks records made of a length, a space, key=value and a newline, where the length counts the
// whole record including its own digits. For "12 path=a/b" plus newline, sp is 2 and the text
// taken is 12 - 2 - 2 = 8 characters, "path=a/b". A later record for the same key wins, and other
// keys are ignored.
void parse_pax(const std::string& data, std::string& path, std::string& linkpath) {
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t sp = data.find(' ', pos);
    if (sp == std::string::npos) break;
    std::size_t len = std::strtoull(data.c_str() + pos, nullptr, 10);
    if (len == 0 || pos + len > data.size()) throw UpdateError("the archive has a damaged header");
    std::string rec = data.substr(sp + 1, pos + len - sp - 2);  // without the newline
    auto eq = rec.find('=');
    if (eq != std::string::npos) {
      auto k = rec.substr(0, eq);
      if (k == "path") path = rec.substr(eq + 1);
      else if (k == "linkpath") linkpath = rec.substr(eq + 1);
    }
    pos += len;
  }
}

}  // namespace

// ---- Versions ----

std::optional<SemVer> parse_semver(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  // Build metadata is cut off before the search for a dash, so 1.2.3+a-b is not taken for a
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  std::string_view core = text, pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
  }
  SemVer v;
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  std::size_t i = 0, pos = 0;
  for (; i < 3; ++i) {
    std::size_t end = core.find('.', pos);
    auto part = core.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Eighteen digits always fit in 64 bits, so stoull cannot overflow.
    if (part.empty() || part.size() > 18) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    *parts[i] = std::stoull(std::string(part));
    if (end == std::string_view::npos) {
      if (i != 2) return std::nullopt;
      pos = core.size();
      break;
    }
    pos = end + 1;
    if (i == 2) return std::nullopt;  // a fourth part
  }
  if (!pre.empty()) {
    std::size_t p = 0;
    // The <= lets a trailing dot produce an empty identifier, so 1.0.0-rc. is refused.
    while (p <= pre.size()) {
      std::size_t e = pre.find('.', p);
      auto id = pre.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p);
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
      if (e == std::string_view::npos) break;
      p = e + 1;
    }
  }
  return v;
}

int compare(const SemVer& a, const SemVer& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above its own pre-releases: 1.0.0-rc.1 comes before 1.0.0.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  auto numeric = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      // By length first, then as text, so rc.9 comes before rc.10 without converting identifiers
      // that may be too long for an integer.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (nx != ny) {
      return nx ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // With all shared identifiers equal, the longer list is newer: rc comes before rc.1.
  return cmp(a.pre.size(), b.pre.size());
}

// ---- Signatures ----

PublicKey parse_public_key(std::string_view text) {
  ensure_sodium();
  std::string key_line;
  const auto lines = lines_of(file_text(text));
  if (lines.size() >= 2 && lines[0].starts_with("untrusted comment:")) key_line = lines[1];
  else if (lines.size() == 1) key_line = lines[0];
  else throw UpdateError("the update public key is not in the expected format");
  std::vector<unsigned char> raw;
  try {
    raw = base64_decode(key_line);
  } catch (const UpdateError&) {
    throw UpdateError("the update public key is not valid base64");
  }
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The key must say Ed
  // whichever of the two signature kinds it is used for.
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') throw UpdateError("the update public key is not an Ed25519 key");
  PublicKey k;
  std::memcpy(k.key_id.data(), raw.data() + 2, 8);
  std::memcpy(k.key.data(), raw.data() + 10, 32);
  return k;
}

void verify_signature(const PublicKey& key, std::string_view signature, const std::vector<unsigned char>& data) {
  Signature s = check_envelope(key, signature);
  if (s.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    // An unkeyed BLAKE2b hash of 64 bytes; verify_signature_file must use the same length and no
    // key, or the same signature would pass in one and fail in the other.
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verify_payload(key, s, hash.data(), hash.size());
  } else {
    verify_payload(key, s, data.data(), data.size());
  }
}

void verify_signature_file(const PublicKey& key, std::string_view signature, const fs::path& file) {
  Signature s = check_envelope(key, signature);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UpdateError("the download cannot be read");
  if (!s.prehashed) {
    // This kind signs the bytes themselves, and the verification call needs them in one piece, so
    // the whole file goes into memory.
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    verify_payload(key, s, data.data(), data.size());
    return;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buf(1 << 16);
  // The last, short read sets the stream's fail state yet still delivers bytes, so gcount decides
  // what is hashed.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    auto n = in.gcount();
    if (n > 0)
      crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buf.data()), static_cast<unsigned long long>(n));
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  verify_payload(key, s, hash.data(), hash.size());
}

// ---- Manifest ----

std::string platform_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// Version, URL and signature must be non-empty strings; notes and date are optional and skipped
// when of another type. Nothing here is proven yet: check_release_facts() compares the result with
// the signature.
Release parse_manifest(std::string_view body, const std::string& target) {
  auto parsed = parse_json_limited(body);
  if (!parsed) throw UpdateError("the update manifest is not valid JSON, or nested too deep");
  const json doc = std::move(*parsed);
  if (!doc.is_object()) throw UpdateError("the update manifest is not a JSON object");
  auto text = [&](const json& obj, const char* key, const std::string& where) -> std::string {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty())
      throw UpdateError("the update manifest has no \"" + std::string(key) + "\"" + where);
    return it->get<std::string>();
  };
  Release r;
  r.version = text(doc, "version", "");
  // check() dereferences parse_semver(r.version) without a test and relies on this one.
  if (!parse_semver(r.version)) throw UpdateError("the update manifest's version is not a valid version: " + r.version);
  if (auto it = doc.find("notes"); it != doc.end() && it->is_string()) r.notes = it->get<std::string>();
  if (auto it = doc.find("pub_date"); it != doc.end() && it->is_string()) r.pub_date = it->get<std::string>();
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) throw UpdateError("the update manifest has no \"platforms\"");
  auto entry = platforms->find(target);
  if (entry == platforms->end() || !entry->is_object())
    throw UpdateError("the update manifest has no release for " + target);
  r.url = text(*entry, "url", " for " + target);
  r.signature = text(*entry, "signature", " for " + target);
  return r;
}

// ---- Signed release facts ----

SignedFacts signed_facts(const PublicKey& key, std::string_view signature) {
  const Signature s = check_envelope(key, signature);
  SignedFacts facts;
  // Fields are parted by tabs or spaces: "timestamp:1", "file:app.tar.gz" and "version:1.2.0" give
  // file app.tar.gz and version 1.2.0, and the unknown first field is dropped. No archive is
  // needed, because the comment has its own signature.
  std::string field;
  auto take = [&] {
    if (field.starts_with("version:")) facts.version = field.substr(8);
    else if (field.starts_with("file:")) facts.file = field.substr(5);
    field.clear();
  };
  for (char c : s.trusted_comment) {
    if (c == '\t' || c == ' ') take();
    else field += c;
  }
  take();
  if (facts.version.empty() || facts.file.empty())
    throw UpdateError("the signature does not name the release's version and file");
  return facts;
}

std::string download_file_name(std::string_view url) {
  auto parsed = velun::parse_url(url);
  std::string_view rest = parsed ? std::string_view(parsed->rest) : url;
  // Query and fragment go first, then everything up to the last slash, and decoding comes last, so
  // an escaped slash or question mark stays part of the name. A final segment app%2B1.tar.gz?x=1
  // gives app+1.tar.gz.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (auto slash = rest.rfind('/'); slash != std::string_view::npos) rest.remove_prefix(slash + 1);
  return velun::percent_decode(rest);
}

// Ties the unsigned manifest to the signature. The offered version and the file name in the URL
// must both match what was signed, and the signed version must be newer than the running one, so
// an older release is refused even with a valid signature.
void check_release_facts(const PublicKey& key, const Release& release, const SemVer& current) {
  const SignedFacts facts = signed_facts(key, release.signature);
  const auto signed_version = parse_semver(facts.version);
  const auto offered = parse_semver(release.version);
  if (!signed_version || !offered || compare(*signed_version, *offered) != 0)
    throw UpdateError("the signature is for version " + facts.version + ", not the offered " + release.version);
  if (compare(*signed_version, current) <= 0)
    throw UpdateError("the signed version " + facts.version + " is not newer than the running version");
  const std::string file = download_file_name(release.url);
  if (facts.file != file) throw UpdateError("the signature is for the file " + facts.file + ", not " + file);
}

// ---- Archive ----

void unpack_archive(const fs::path& archive, const fs::path& dest) {
  fs::create_directories(dest);
  GzReader in(archive);
  // Names from extension entries wait here for the next real entry and are then cleared, so they
  // do not carry over to later ones.
  std::string long_name, long_link, pax_path, pax_link;
  char h[512];
  int zero_blocks = 0;
  std::size_t entries = 0;
  while (in.read(h, sizeof h)) {
    if (std::all_of(h, h + 512, [](char c) { return c == 0; })) {
      // Two zero blocks in a row end the archive; a lone one is skipped. Running out of data at a
      // header boundary ends it too.
      if (++zero_blocks == 2) break;
      continue;
    }
    zero_blocks = 0;
    unsigned sum = 0;
    // The checksum is the byte sum of the header with its own eight bytes, 148 to 155, counted as
    // spaces.
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    if (sum != octal(h + 148, 8)) throw UpdateError("the archive has a damaged header");
    const char type = h[156];
    const std::uint64_t size = octal(h + 124, 12);
    // c_str() cuts the name at its terminating NUL, which can be part of the entry's data.
    if (type == 'L') { long_name = in.read_data(size).c_str(); continue; }
    if (type == 'K') { long_link = in.read_data(size).c_str(); continue; }
    if (type == 'x') { parse_pax(in.read_data(size), pax_path, pax_link); continue; }
    if (type == 'g') { in.read_data(size); continue; }

    std::string name = field(h, 100);
    // Later sources override earlier ones: the header name with its prefix, then the L entry, then
    // the pax path.
    if (std::memcmp(h + 257, "ustar", 5) == 0 && h[345]) name = field(h + 345, 155) + "/" + name;
    if (!long_name.empty()) name = long_name;
    if (!pax_path.empty()) name = pax_path;
    std::string link = field(h + 157, 100);
    if (!long_link.empty()) link = long_link;
    if (!pax_link.empty()) link = pax_link;
    long_name.clear(); long_link.clear(); pax_path.clear(); pax_link.clear();

    auto rel = safe_relative(name);
    if (!rel) throw UpdateError("the archive holds an entry outside its folder: " + name);
    const fs::path target = dest / *rel;
    // Drops write access for group and others and the setuid, setgid and sticky bits: 0777 becomes
    // 0755, 0666 becomes 0644.
    const mode_t mode = static_cast<mode_t>(octal(h + 100, 8)) & 0755;
    std::error_code ec;
    if (type == '5') {
      // The entry for the archive's root, "./", has an empty path; dest already exists, so it is
      // only counted.
      if (!rel->empty()) fs::create_directories(target, ec);
      if (ec) throw UpdateError("cannot create " + target.string() + ": " + ec.message());
      ++entries;
      continue;
    }
    if (rel->empty()) throw UpdateError("the archive holds an entry without a name");
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw UpdateError("cannot create " + target.parent_path().string() + ": " + ec.message());
    if (type == '2') {
      // A link target must be relative, and two dots anywhere in it are refused, even inside a
      // name.
      if (link.empty() || link.front() == '/' || !safe_relative(link) || link.find("..") != std::string::npos)
        throw UpdateError("the archive holds a link pointing outside its folder: " + name + " -> " + link);
      fs::remove(target, ec);
      fs::create_symlink(link, target, ec);
      if (ec) throw UpdateError("cannot create " + target.string() + ": " + ec.message());
      in.skip_padding(0);
      ++entries;
      continue;
    }
    if (type != '0' && type != '\0' && type != '7')
      throw UpdateError("the archive holds an entry of an unsupported kind: " + name);
    fs::remove(target, ec);
    // The file must be newly created, so data cannot go through a link at this name. The mode
    // given here is reduced by the umask, which is why fchmod sets it again after writing. A mode
    // of 0 becomes 0644.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? mode : 0644);
    if (fd < 0) throw UpdateError("cannot write " + target.string() + ": " + std::strerror(errno));
    std::uint64_t left = size;
    std::vector<char> buf(1 << 16);
    bool ok = true;
    while (left > 0) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
      if (!in.read(buf.data(), n)) { ok = false; break; }
      std::size_t off = 0;
      while (off < n) {
        ssize_t w = ::write(fd, buf.data() + off, n - off);
        if (w < 0) { if (errno == EINTR) continue; ok = false; break; }
        off += static_cast<std::size_t>(w);
      }
      if (!ok) break;
      left -= n;
    }
    ::fchmod(fd, mode ? mode : 0644);
    if (::close(fd) != 0) ok = false;
    if (!ok) throw UpdateError("cannot write " + target.string());
    in.skip_padding(size);
    ++entries;
  }
  if (entries == 0) throw UpdateError("the archive is empty");
}

// ---- Install folder ----

fs::path running_program_dir() {
  // Fixed at the first call: after a folder swap the running program's own path names the kept copy.
  static const fs::path dir = [] {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
  }();
  return dir;
}

// Reports a reason instead of throwing, so a caller can show it without attempting an update;
// download_and_install() turns it into an error.
InstallCheck check_install_dir(const fs::path& install_dir) {
  InstallCheck c;
  c.install_dir = install_dir;
  std::error_code ec;
  if (install_dir.empty() || !fs::is_directory(install_dir, ec)) {
    c.reason = "The program's folder could not be found";
    return c;
  }
  // The marker tells a copy this updater may replace from one managed otherwise; an update writes
  // it again into the new folder.
  if (!fs::exists(install_dir / kInstallMarker, ec)) {
    c.reason = "This copy was not installed by the per-user installer (it runs from " + install_dir.string() +
               "); install updates through the way it was installed";
    return c;
  }
  const fs::path parent = install_dir.parent_path();
  // The parent must be writable too, because the staging folder is created there and both renames
  // change its entries.
  if (::access(install_dir.c_str(), W_OK) != 0 || ::access(parent.c_str(), W_OK) != 0) {
    c.reason = "The folder " + install_dir.string() +
               " is not writable by this user; updates come through the system's package manager";
    return c;
  }
  c.can_install = true;
  return c;
}

// ---- Updater ----

Settings read_settings(const json& plugin_settings, std::string program_name) {
  Settings s;
  s.program_name = std::move(program_name);
  if (!plugin_settings.is_object()) return s;
  if (auto it = plugin_settings.find("endpoints"); it != plugin_settings.end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_string()) s.endpoints.push_back(e.get<std::string>());
  if (auto it = plugin_settings.find("pubkey"); it != plugin_settings.end() && it->is_string())
    s.pubkey = it->get<std::string>();
  if (auto it = plugin_settings.find("installDir"); it != plugin_settings.end() && it->is_string())
    s.install_dir = it->get<std::string>();
  return s;
}

// Checks the configuration before use, so check() and download_and_install() can rely on at least
// one endpoint of an accepted scheme, a parsed key and a valid running version.
Updater::Updater(Settings settings, std::string current_version, std::function<void()> before_exit)
    : settings_(std::move(settings)), before_exit_(std::move(before_exit)) {
  if (settings_.endpoints.empty()) throw UpdateError("no update endpoint is configured");
  if (settings_.pubkey.empty()) throw UpdateError("no update public key is configured");
  for (const auto& e : settings_.endpoints) check_url(e, "update endpoint");
  key_ = parse_public_key(settings_.pubkey);
  auto v = parse_semver(current_version);
  if (!v) throw UpdateError("the running version is not a valid version: " + current_version);
  current_ = *v;
}

fs::path Updater::install_dir() const {
  return settings_.install_dir.empty() ? running_program_dir() : settings_.install_dir;
}

// The first endpoint that yields a usable manifest decides, even when the answer is that nothing
// newer exists. An UpdateError in any step hands over to the next endpoint; if all fail, the last
// one's error is thrown.
std::optional<Release> Updater::check() const {
  std::string last_error;
  for (const auto& endpoint : settings_.endpoints) {
    try {
      std::unique_ptr<CURL, CurlDeleter> c(new_curl(endpoint));
      std::string body;
      curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 60L);
      curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &body);
      // The plus turns the lambda into a plain function pointer, which the variadic
      // curl_easy_setopt needs. Returning less than n aborts the transfer.
      curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, +[](char* p, size_t, size_t n, void* ud) -> size_t {
        auto* b = static_cast<std::string*>(ud);
        if (b->size() + n > kMaxManifestBytes) return 0;
        b->append(p, n);
        return n;
      });
      perform(c.get(), "the update check");
      if (body.size() >= kMaxManifestBytes) throw UpdateError("the update manifest is too large");
      Release r = parse_manifest(body, platform_target());
      if (compare(*parse_semver(r.version), current_) <= 0) return std::nullopt;
      // The manifest is not signed: what it offers counts only as far as the signature vouches for it.
      check_release_facts(key_, r, current_);
      return r;
    } catch (const UpdateError& e) {
      last_error = e.what();
    }
  }
  throw UpdateError(last_error);
}

void Updater::download_and_install(const Release& release, const ChunkCallback& on_chunk,
                                   const FinishCallback& on_finish) const {
  const fs::path dir = install_dir();
  const InstallCheck can = check_install_dir(dir);
  if (!can.can_install) throw UpdateError(can.reason);
  // The release is an argument, so it is tested again here instead of relying on an earlier
  // check().
  check_release_facts(key_, release, current_);
  check_url(release.url, "download address");

  // Everything happens in a staging folder beside the install folder, so the swap is a rename.
  const fs::path parent = dir.parent_path();
  std::string tmpl = (parent / ("." + dir.filename().string() + ".update-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw UpdateError("cannot create a staging folder beside " + dir.string());
  const fs::path staging = tmpl;
  // Runs on success too: by then the unpacked folder has been renamed away and only the archive is
  // left.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{staging};

  const fs::path archive = staging / "update.tar.gz";
  {
    std::unique_ptr<CURL, CurlDeleter> c(new_curl(release.url));
    std::ofstream out(archive, std::ios::binary);
    if (!out) throw UpdateError("cannot write the download");
    // What the callback reaches through its void pointer. too_large tells the size limit from a
    // disk error, since both abort the transfer in the same way.
    struct Sink {
      std::ofstream* out;
      CURL* curl;
      const ChunkCallback* cb;
      std::uint64_t received = 0;
      bool too_large = false;
    } sink{&out, c.get(), &on_chunk};
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, +[](char* p, size_t, size_t n, void* ud) -> size_t {
      auto* s = static_cast<Sink*>(ud);
      s->received += n;
      if (s->received > kMaxDownloadBytes) {
        s->too_large = true;
        return 0;
      }
      s->out->write(p, static_cast<std::streamsize>(n));
      if (!*s->out) return 0;
      std::optional<std::uint64_t> total;
      curl_off_t len = -1;
      if (curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK && len >= 0)
        total = static_cast<std::uint64_t>(len);
      if (*s->cb) (*s->cb)(n, total);
      return n;
    });
    perform(c.get(), "the download");
    // Closing flushes the buffer, so a full disk shows in the stream state tested below, and the
    // verification reads the complete file.
    out.close();
    if (sink.too_large) throw UpdateError("the download is too large");
    if (!out) throw UpdateError("cannot write the download");
  }
  if (on_finish) on_finish();

  // Nothing is unpacked before the signature holds; a bad one leaves only the staging folder,
  // which goes away with it.
  verify_signature_file(key_, release.signature, archive);

  const fs::path unpacked = staging / "app";
  unpack_archive(archive, unpacked);
  const fs::path program = unpacked / settings_.program_name;
  // lstat does not follow links, so the program must itself be a regular file, executable by its
  // owner.
  struct stat st{};
  if (settings_.program_name.empty() || ::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !(st.st_mode & S_IXUSR))
    throw UpdateError("the update does not contain the program " + settings_.program_name);
  // Written before the swap, because check_install_dir() and the new copy's clean-up both look for
  // the marker in the installed folder.
  std::ofstream(unpacked / kInstallMarker) << release.version << "\n";

  // The swap: the running copy becomes "<dir>.old" (removed by the new copy once it runs).
  const fs::path old = dir.string() + ".old";
  std::error_code ec;
  // A leftover from an earlier update must go first, because rename cannot replace a folder that
  // is not empty.
  fs::remove_all(old, ec);
  if (::rename(dir.c_str(), old.c_str()) != 0)
    throw UpdateError("cannot move " + dir.string() + " aside: " + std::strerror(errno));
  if (::rename(unpacked.c_str(), dir.c_str()) != 0) {
    // Copied before the rename that puts the old folder back, which may change errno.
    const std::string why = std::strerror(errno);
    ::rename(old.c_str(), dir.c_str());
    throw UpdateError("cannot move the new version into " + dir.string() + ": " + why);
  }
}

// Replaces the running process with the installed program, passing on its own arguments. Returns
// only if that fails, with the error text.
std::string exec_program(const fs::path& install_dir, const std::string& program_name) {
  std::vector<std::string> args;
  {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string a;
    while (std::getline(in, a, '\0')) args.push_back(a);
  }
  const fs::path program = install_dir / program_name;
  if (args.empty()) args.push_back(program.string());
  args[0] = program.string();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return std::string("cannot start ") + program.string() + ": " + std::strerror(errno);
}

void UpdaterPlugin::initialize(AppHandle& /*app*/, const json& settings) {
  Settings s = read_settings(settings, program_name_);
  // Without a configured folder, this call also fixes the running program's folder at start-up,
  // before a later swap can move it.
  const fs::path dir = s.install_dir.empty() ? running_program_dir() : s.install_dir;
  if (dir.empty() || !fs::exists(dir / kInstallMarker)) return;
  std::error_code ec;
  // Deletes the copy that the last swap set aside. A failure is ignored, and the next start tries
  // again.
  fs::remove_all(dir.string() + ".old", ec);
}

}  // namespace velun::plugins::updater
