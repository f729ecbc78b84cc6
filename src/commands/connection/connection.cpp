/*
 * Serves the connection settings to the front end, with the settings store as the source and
 * AppConnectionState as the in-memory copy. Each command opens the store anew and turns a failure
 * to open it into an error reply. A change of connection passes the administrator's rules first
 * and the lock second, and only then reaches memory and the store.
 */
#include "src/commands/connection/connection.hpp"

#include "src/commands/connection/settings.hpp"
#include "src/commands/connection/update_mode.hpp"
#include "src/utils/diag_log.hpp"

namespace ludrin {
namespace {
using velun::CommandContext;
using velun::Reply;

Reply get_connection_config(CommandContext& c) {
  auto store = settings::open(c.app());
  if (!store) return Reply::error(settings::access_error(store.error));
  const ConnectionMode mode = settings::read_mode(*store.store);
  const auto server = settings::read_server(*store.store);
  const bool locked = settings::read_flag(*store.store, "lock_connection_mode");
  {
    // Reading the configuration also refreshes the in-memory copy, so that it matches what the
    // store holds. The block ends the lock before the answer is built.
    auto& shared = c.state<AppConnectionState>();
    std::lock_guard lock(shared.mutex);
    shared.state = ConnectionState{mode, server, locked};
  }
  velun::ordered_json answer;
  answer["mode"] = json_name(mode);
  answer["server_config"] = server ? velun::ordered_json{{"url", server->url}} : velun::ordered_json(nullptr);
  answer["lock_connection_mode"] = locked;
  answer["require_sign_in"] = settings::read_flag(*store.store, "require_sign_in");
  answer["cloud_only"] = settings::read_cloud_only(*store.store);
  answer["local_processing_only"] = settings::read_flag(*store.store, "local_processing_only");
  return answer;
}

Reply set_connection_mode(CommandContext& c) {
  const auto mode = c.arg<ConnectionMode>("mode");
  const auto server = c.optional_arg<ServerConfig>("serverConfig");
  const auto lock_arg = c.optional_arg<bool>("lockConnectionMode");

  diag::info("Setting connection mode: " + std::string(display_name(mode)));
  auto store = settings::open(c.app());
  if (!store) return Reply::error(settings::access_error(store.error));
  const bool require_sign_in = settings::read_flag(*store.store, "require_sign_in");
  const bool cloud_only = settings::read_cloud_only(*store.store);
  // This check runs before the lock is looked at, so a forbidden choice is an error even when the
  // connection is locked.
  if (auto refusal = validate_managed_connection(require_sign_in, cloud_only, mode, server))
    return Reply::error(*refusal);

  // A locked connection is not reported as an error: the requested mode and server are dropped,
  // setup is still marked as done so that is_first_launch turns false, and the caller gets the
  // normal empty answer.
  if (settings::read_flag(*store.store, "lock_connection_mode")) {
    diag::warn(
        "set_connection_mode called while lock_connection_mode=true — preserving connection settings, but marking "
        "setup as completed");
    store->set("setup_completed", true);
    if (auto err = store->save()) return Reply::error(settings::save_error(*err));
    return nullptr;
  }

  {
    auto& shared = c.state<AppConnectionState>();
    std::lock_guard lock(shared.mutex);
    shared.state.mode = mode;
    shared.state.server_config = server;
    // Leaving the argument out keeps the present lock, here and in the store; only an explicit
    // true or false changes it.
    if (lock_arg) shared.state.lock_connection_mode = *lock_arg;
  }
  store->set("connection_mode", json_name(mode));
  // Without a server the old entry is erased, so an earlier address cannot linger beside the new
  // mode.
  if (server) store->set("server_config", to_json(*server));
  else store->erase("server_config");
  if (lock_arg) store->set("lock_connection_mode", *lock_arg);
  store->set("setup_completed", true);
  if (auto err = store->save()) return Reply::error(settings::save_error(*err));
  diag::info("Connection mode saved successfully");
  return nullptr;
}

Reply is_first_launch(CommandContext& c) {
  auto store = settings::open(c.app());
  if (!store) return Reply::error(settings::access_error(store.error));
  // An absent or non-boolean flag reads as false, so a new or empty store counts as a first
  // launch.
  return !settings::read_flag(*store.store, "setup_completed");
}

Reply reset_setup_completion(CommandContext& c) {
  diag::info("Resetting setup completion flag");
  auto store = settings::open(c.app());
  if (!store) return Reply::error(settings::access_error(store.error));
  store->set("setup_completed", false);
  if (auto err = store->save()) return Reply::error(settings::save_error(*err));
  diag::info("Setup completion flag reset successfully");
  return nullptr;
}

}  // namespace

std::optional<std::string> validate_managed_connection(bool require_sign_in, bool cloud_only, ConnectionMode mode,
                                                       const std::optional<ServerConfig>& server_config) {
  if (cloud_only && mode == ConnectionMode::SelfHosted) return "Your administrator requires Vantorel Cloud sign-in";
  // With sign-in required, Local is refused in every case and Saas is refused only without a
  // server configuration. For example, Saas with a server passes here, while Saas with none gets
  // the text below.
  if (require_sign_in &&
      (mode == ConnectionMode::Local || (mode == ConnectionMode::Saas && !server_config.has_value())))
    return "Your administrator requires sign-in before using this app";
  return std::nullopt;
}

bool login_agreement_enabled(velun::AppHandle& app) {
  auto store = settings::open(app);
  // A store that cannot be opened gives false, the same answer as an absent flag.
  return store && settings::read_flag(*store.store, "login_agreement_enabled");
}

void register_connection_commands(velun::CommandRegistry& commands) {
  commands.async("get_connection_config", get_connection_config);
  commands.async("set_connection_mode", set_connection_mode);
  commands.async("is_first_launch", is_first_launch);
  commands.async("reset_setup_completion", reset_setup_completion);
  register_update_mode_commands(commands);
}

}  // namespace ludrin
