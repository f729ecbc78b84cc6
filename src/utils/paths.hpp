// The per-user and machine-wide folders of the product.
//
// One pure function maps (platform, environment) to every folder, so both mappings are
// tested on any machine: macOS keeps its Library folders, Linux uses the XDG equivalents.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace ludrin::paths {

enum class Platform { MacOS, Linux };

// What the folder rules read from the process environment.
struct Environment {
  std::optional<std::string> home;             // "HOME", raw bytes; unusable when unset, empty or not UTF-8
  std::optional<std::string> xdg_data_home;    // used only when absolute
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> account_home;     // the account's home from the password database
};

struct Folders {
  std::filesystem::path home;
  std::filesystem::path log_dir;                  // holds "velun-backend.log"
  std::filesystem::path app_data_dir;             // product-named per-user folder
  std::filesystem::path system_provisioning_dir;  // machine-wide folder
  std::filesystem::path identifier_data_dir;      // per-user folder named by the application identifier
  std::filesystem::path cache_dir;                // per-user cache, named by the application identifier
};

Folders folders_for(Platform platform, const Environment& env);

Platform current_platform();
Environment current_environment();  // read anew at every call
Folders current_folders();

// Shorthands on the current platform and environment. They build paths only.
std::filesystem::path app_data_dir();
std::filesystem::path system_provisioning_dir();
std::filesystem::path log_dir();
std::filesystem::path identifier_data_dir();

}  // namespace ludrin::paths
