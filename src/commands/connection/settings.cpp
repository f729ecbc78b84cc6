/*
 * Reads settings leniently: an absent or malformed value becomes a default instead of an error, so
 * callers need to handle only a store that fails to open or save.
 */
#include "src/commands/connection/settings.hpp"

namespace ludrin::settings {

velun::store::Opened open(velun::AppHandle& app) { return velun::store::open(app, kFileName); }

bool read_flag(const velun::store::Store& store, const std::string& key) {
  auto v = store.get(key);
  return v && v->is_boolean() && v->get<bool>();
}

bool read_cloud_only(const velun::store::Store& store) {
  // Presence decides, not the value: cloud_only false beside saas_only true gives false, and so
  // does a cloud_only that is not a boolean.
  if (store.has("cloud_only")) return read_flag(store, "cloud_only");
  return read_flag(store, "saas_only");
}

ConnectionMode read_mode(const velun::store::Store& store) {
  auto v = store.get("connection_mode");
  if (!v) return ConnectionMode::Saas;
  return read_connection_mode(*v).value_or(ConnectionMode::Saas);
}

std::optional<ServerConfig> read_server(const velun::store::Store& store) {
  auto v = store.get("server_config");
  if (!v) return std::nullopt;
  return read_server_config(*v);
}

std::string access_error(const std::string& error) { return "Failed to access store: " + error; }
std::string save_error(const std::string& error) { return "Failed to save store: " + error; }

}  // namespace ludrin::settings
