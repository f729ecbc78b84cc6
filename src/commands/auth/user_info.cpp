/*
 * Keeps one user record in the settings store. Saving and clearing change the record and then call
 * save() to persist it, while reading passes the stored value through read_user_info before
 * replying. Each command opens the store itself and replies with an error if opening or saving
 * fails.
 */
#include "src/commands/auth/user_info.hpp"

#include "src/commands/connection/settings.hpp"
#include "src/utils/diag_log.hpp"

namespace ludrin {

velun::ordered_json to_json(const UserInfo& info) {
  velun::ordered_json out;
  out["username"] = info.username;
  // The key is written even without an address, so a reader finds null instead of a missing field.
  out["email"] = info.email ? velun::ordered_json(*info.email) : velun::ordered_json(nullptr);
  return out;
}

// One bad field rejects the whole value; no partly filled record is returned. In an object a
// missing email equals null, but an array needs exactly two elements: ["ann", null] gives ann
// without an address, ["ann"] gives nothing.
std::optional<UserInfo> read_user_info(const velun::json& value) {
  // The result says whether the value is acceptable, not whether an address was found: null
  // returns true and leaves `out` unset.
  auto email_of = [](const velun::json& e, std::optional<std::string>& out) {
    if (e.is_null()) return true;
    if (!e.is_string()) return false;
    out = e.get<std::string>();
    return true;
  };
  UserInfo info;
  if (value.is_object()) {
    auto name = value.find("username");
    if (name == value.end() || !name->is_string()) return std::nullopt;
    info.username = name->get<std::string>();
    if (auto e = value.find("email"); e != value.end() && !email_of(*e, info.email)) return std::nullopt;
    return info;
  }
  if (value.is_array() && value.size() == 2 && value[0].is_string()) {
    info.username = value[0].get<std::string>();
    if (!email_of(value[1], info.email)) return std::nullopt;
    return info;
  }
  return std::nullopt;
}

void register_user_info_commands(velun::CommandRegistry& commands) {
  commands.async("save_user_info", [](velun::CommandContext& c) -> velun::Reply {
    UserInfo info{c.arg<std::string>("username"), c.optional_arg<std::string>("email")};
    auto store = settings::open(c.app());
    if (!store) return velun::Reply::error(settings::access_error(store.error));
    store->set("user_info", velun::json(to_json(info)));
    if (auto err = store->save()) return velun::Reply::error(settings::save_error(*err));
    return nullptr;
  });
  commands.async("get_user_info", [](velun::CommandContext& c) -> velun::Reply {
    auto store = settings::open(c.app());
    if (!store) return velun::Reply::error(settings::access_error(store.error));
    diag::debug("Retrieving user info");
    auto stored = store->get("user_info");
    // A malformed record is answered like a missing one, with null, and the stored value is left
    // as it is.
    auto info = stored ? read_user_info(*stored) : std::nullopt;
    if (!info) return nullptr;
    return to_json(*info);
  });
  commands.async("clear_user_info", [](velun::CommandContext& c) -> velun::Reply {
    auto store = settings::open(c.app());
    if (!store) return velun::Reply::error(settings::access_error(store.error));
    store->erase("user_info");
    if (auto err = store->save()) return velun::Reply::error(settings::save_error(*err));
    return nullptr;
  });
}

}  // namespace ludrin
