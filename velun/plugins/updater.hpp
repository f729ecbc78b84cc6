// Updater plugin: signed self-update from a release manifest.
//   manifest {"version", "notes", "pub_date", "platforms": {"<target>": {"url", "signature"}}}
//   signature: base64 of a minisign signature file (Ed25519, plain or prehashed with BLAKE2b-512),
//   checked against the configured public key (base64 of a minisign public-key file).
// Nothing downloaded is unpacked before its signature has been checked; unpacking keeps every
// entry inside the target folder.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::plugins::updater {

// Thrown by every step below; the text is what the caller shows.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Versions -------------------------------------------------------------------------------
// Semantic versions ("1.2.3", "v1.2.3-beta.1+build"); a leading "v" is accepted.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers
};
std::optional<SemVer> parse_semver(std::string_view text);
// <0, 0, >0 like strcmp; pre-release versions sort before their release.
int compare(const SemVer& a, const SemVer& b);

// ---- Signatures -----------------------------------------------------------------------------
struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};
// Accepts the base64 of a public-key file, the file's text itself, or its bare key line.
PublicKey parse_public_key(std::string_view text);
// `signature`: base64 of a signature file, or the file's text. Throws UpdateError on mismatch.
void verify_signature(const PublicKey& key, std::string_view signature, const std::vector<unsigned char>& data);
void verify_signature_file(const PublicKey& key, std::string_view signature, const std::filesystem::path& file);

// ---- Manifest -------------------------------------------------------------------------------
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};
// "linux-x86_64", "linux-aarch64", ...
std::string platform_target();
// Throws UpdateError naming what is wrong.
Release parse_manifest(std::string_view body, const std::string& target);

// ---- Signed release facts ---------------------------------------------------------------------
// What a release's signature vouches for besides the bytes: minisign's trusted comment, which the
// key also signs, carries "version:<version>" and "file:<archive name>" (fields separated by tabs
// or spaces, e.g. "timestamp:1767225600\tfile:ludrin-rivor-3.4.0.tar.gz\tversion:3.4.0").
struct SignedFacts {
  std::string version;
  std::string file;
};
// Checks the signature's trusted comment against the key and reads its facts. Throws UpdateError.
SignedFacts signed_facts(const PublicKey& key, std::string_view signature);
// The archive's file name: the last part of the download address's path, percent-decoded.
std::string download_file_name(std::string_view url);
// Refuses a release whose signed version or file name differ from what its manifest entry offers,
// or whose signed version is not above `current` (an older signed archive offered as new).
void check_release_facts(const PublicKey& key, const Release& release, const SemVer& current);

// ---- Archive --------------------------------------------------------------------------------
// Unpacks a gzip-compressed tar archive into `dest` (created). Only regular files, folders and
// links that stay inside `dest` are accepted; absolute names, ".." and anything else fail.
void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& dest);

// ---- Install folder -------------------------------------------------------------------------
// An installed copy holds this marker file beside the program.
inline constexpr const char* kInstallMarker = ".ludrin-install";
struct InstallCheck {
  bool can_install = false;
  std::string reason;               // why not, when not
  std::filesystem::path install_dir;
};
InstallCheck check_install_dir(const std::filesystem::path& install_dir);
// The folder of the running program.
std::filesystem::path running_program_dir();

// ---- The updater ----------------------------------------------------------------------------
struct Settings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::filesystem::path install_dir;  // empty: the running program's folder
  std::string program_name;           // the program file inside the install folder
};
// From the plugin's settings {"endpoints": [...], "pubkey": "...", "installDir": "..."}.
Settings read_settings(const json& plugin_settings, std::string program_name);

using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
using FinishCallback = std::function<void()>;

class Updater {
 public:
  // Throws UpdateError when the settings cannot make an updater (no endpoint, bad key).
  Updater(Settings settings, std::string current_version, std::function<void()> before_exit = {});

  // The newer release, or none. Throws UpdateError when the check fails.
  std::optional<Release> check() const;
  // Download (with callbacks), signature check, unpack and folder swap. Throws UpdateError.
  void download_and_install(const Release& release, const ChunkCallback& on_chunk,
                            const FinishCallback& on_finish) const;

  const Settings& settings() const { return settings_; }
  std::filesystem::path install_dir() const;
  const std::function<void()>& before_exit() const { return before_exit_; }

 private:
  Settings settings_;
  PublicKey key_;
  SemVer current_;
  std::function<void()> before_exit_;
};

// Replaces the process with the program in `install_dir` (same arguments). Returns only on failure.
std::string exec_program(const std::filesystem::path& install_dir, const std::string& program_name);

// Removes the previous copy a swap kept ("<install dir>.old"), once the new one runs.
class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(std::string program_name) : program_name_(std::move(program_name)) {}
  std::string name() const override { return "updater"; }
  void initialize(AppHandle& app, const json& settings) override;

 private:
  std::string program_name_;
};

}  // namespace velun::plugins::updater
