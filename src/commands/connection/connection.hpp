// Connection commands: the stored connection with the administrator's flags, the user's
// choice of connection, the first-run setup flag, and the login-agreement reader.
#pragma once
#include <optional>
#include <string>

#include "src/state/connection_state.hpp"
#include "velun/core/app.hpp"

namespace ludrin {

// Answers the refusal text, or nothing when the connection is allowed.
std::optional<std::string> validate_managed_connection(bool require_sign_in, bool cloud_only, ConnectionMode mode,
                                                       const std::optional<ServerConfig>& server_config);

// True only when "login_agreement_enabled" holds the boolean true; never fails, logs nothing.
bool login_agreement_enabled(velun::AppHandle& app);

// get_connection_config, set_connection_mode, is_first_launch, reset_setup_completion,
// get_update_mode, set_update_mode.
void register_connection_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
