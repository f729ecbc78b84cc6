/*
 * Works out the per-user and system folders from the platform and the environment.
 * current_environment gathers the inputs, folders_for turns them into paths without reading the
 * system itself, and the small accessors pick one folder. Nothing is cached: an accessor reads the
 * environment again on each call, so a later change of HOME moves its answer.
 */
#include "src/utils/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "config/identity.hpp"
#include "velun/core/url.hpp"

namespace ludrin::paths {
namespace fs = std::filesystem;
namespace {

bool usable(const std::optional<std::string>& v) { return v && !v->empty() && velun::is_valid_utf8(*v); }

fs::path xdg(const std::optional<std::string>& value, const fs::path& home, const char* fallback) {
  // A relative value is treated as unset: XDG_DATA_HOME=data with the home /home/u gives
  // /home/u/.local/share.
  if (usable(value) && fs::path(*value).is_absolute()) return fs::path(*value);
  return home / fallback;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::optional<std::string> password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 when it has no limit to report; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry{};
  struct passwd* found = nullptr;
  // An account without an entry gives the result 0 with found left null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  // pw_dir points into buffer, which ends with this function, so the text is copied out.
  return std::string(found->pw_dir);
}

}  // namespace

Folders folders_for(Platform platform, const Environment& e) {
  // HOME when it is usable text; otherwise the account's own home, never a shared folder.
  fs::path home = usable(e.home) ? fs::path(*e.home) : usable(e.account_home) ? fs::path(*e.account_home) : fs::path("/");
  const std::string product(config::kProductName);
  const std::string identifier(config::kIdentifier);
  Folders f;
  f.home = home;
  if (platform == Platform::MacOS) {
    f.log_dir = home / "Library" / "Logs" / product;
    f.app_data_dir = home / "Library" / "Application Support" / product;
    // Not below home and not taken from the environment, so it is the same for every user; the
    // Linux branch does likewise under /etc.
    f.system_provisioning_dir = fs::path("/Library/Application Support") / product;
    f.identifier_data_dir = home / "Library" / "Application Support" / identifier;
    f.cache_dir = home / "Library" / "Caches" / identifier;
  } else {
    fs::path data = xdg(e.xdg_data_home, home, ".local/share");
    f.log_dir = xdg(e.xdg_state_home, home, ".local/state") / product;
    f.app_data_dir = data / product;
    f.system_provisioning_dir = fs::path("/etc") / product;
    f.identifier_data_dir = data / identifier;
    f.cache_dir = xdg(e.xdg_cache_home, home, ".cache") / identifier;
  }
  return f;
}

Platform current_platform() {
#ifdef __APPLE__
  return Platform::MacOS;
#else
  return Platform::Linux;
#endif
}

Environment current_environment() {
  Environment e;
  e.home = env("HOME");
  e.xdg_data_home = env("XDG_DATA_HOME");
  e.xdg_state_home = env("XDG_STATE_HOME");
  e.xdg_cache_home = env("XDG_CACHE_HOME");
  // The account database is asked when HOME cannot be used; if that fails too, folders_for falls
  // back to "/".
  if (!usable(e.home)) e.account_home = password_database_home();
  return e;
}

Folders current_folders() { return folders_for(current_platform(), current_environment()); }
fs::path app_data_dir() { return current_folders().app_data_dir; }
fs::path system_provisioning_dir() { return current_folders().system_provisioning_dir; }
fs::path log_dir() { return current_folders().log_dir; }
fs::path identifier_data_dir() { return current_folders().identifier_data_dir; }

}  // namespace ludrin::paths
