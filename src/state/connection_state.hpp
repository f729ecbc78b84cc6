// The connection the user works with: its mode, the server of a self-hosted connection and
// the administrator's lock, kept in memory for the whole process (`AppConnectionState`) and
// read from JSON in the forms the settings store and the command channel accept.
#pragma once
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velun/core/args.hpp"
#include "velun/core/json.hpp"

namespace ludrin {

using velun::json;

enum class ConnectionMode { Saas, SelfHosted, Local };

inline constexpr std::array<std::string_view, 3> kConnectionModeNames{"saas", "selfhosted", "local"};

std::string_view json_name(ConnectionMode mode);     // "saas", "selfhosted", "local"
std::string_view display_name(ConnectionMode mode);  // "SaaS", "SelfHosted", "Local"

// A value that is one of `names` as an exact string, or a one-key object {name: null}.
// Answers its index; otherwise nothing, with the reason in `reason` when given.
std::optional<std::size_t> read_named_variant(const json& value, const std::string_view* names, std::size_t count,
                                              std::string* reason = nullptr);

std::optional<ConnectionMode> read_connection_mode(const json& value, std::string* reason = nullptr);

struct ServerConfig {
  std::string url;  // kept exactly as received
  bool operator==(const ServerConfig&) const = default;
};

json to_json(const ServerConfig& config);  // {"url": "..."}
// An object with a string `url` (other members ignored), or an array of exactly one string.
std::optional<ServerConfig> read_server_config(const json& value, std::string* reason = nullptr);

struct ConnectionState {
  ConnectionMode mode = ConnectionMode::Saas;
  std::optional<ServerConfig> server_config;
  bool lock_connection_mode = false;
};

// Managed state: registered once by the start-up, before setup and before any command.
struct AppConnectionState {
  std::mutex mutex;
  ConnectionState state;

  ConnectionState snapshot() {
    std::lock_guard lock(mutex);
    return state;
  }
};

}  // namespace ludrin

// Command arguments in the same forms.
namespace velun::detail {
template <>
struct ArgConvert<ludrin::ConnectionMode> {
  static std::optional<ludrin::ConnectionMode> from(const json& v, std::string& reason) {
    return ludrin::read_connection_mode(v, &reason);
  }
};
template <>
struct ArgConvert<ludrin::ServerConfig> {
  static std::optional<ludrin::ServerConfig> from(const json& v, std::string& reason) {
    return ludrin::read_server_config(v, &reason);
  }
};
}  // namespace velun::detail
