// The stored user's name and optional e-mail address, under "user_info" in "connection.json".
#pragma once
#include <optional>
#include <string>

#include "velun/core/app.hpp"

namespace ludrin {

struct UserInfo {
  std::string username;
  std::optional<std::string> email;
};

velun::ordered_json to_json(const UserInfo& info);  // {"username": ..., "email": ... or null}
// An object with a string `username` and an optional string-or-null `email`, or [username, email].
std::optional<UserInfo> read_user_info(const velun::json& value);

// save_user_info, get_user_info, clear_user_info.
void register_user_info_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
