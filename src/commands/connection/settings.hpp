// The settings store "connection.json" and the reading rules every reader of it shares.
#pragma once
#include <optional>
#include <string>

#include "src/state/connection_state.hpp"
#include "velun/plugins/store.hpp"

namespace ludrin::settings {

inline constexpr const char* kFileName = "connection.json";

velun::store::Opened open(velun::AppHandle& app);

// A flag is true only when its key holds the JSON boolean true.
bool read_flag(const velun::store::Store& store, const std::string& key);
// `cloud_only` when present (by the flag rule alone), else `saas_only`, else false.
bool read_cloud_only(const velun::store::Store& store);
// `connection_mode`; saas when absent or unreadable.
ConnectionMode read_mode(const velun::store::Store& store);
// `server_config`; nothing when absent or unreadable.
std::optional<ServerConfig> read_server(const velun::store::Store& store);

// The command texts of store failures.
std::string access_error(const std::string& error);  // "Failed to access store: {error}"
std::string save_error(const std::string& error);    // "Failed to save store: {error}"

}  // namespace ludrin::settings
