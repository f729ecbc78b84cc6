/*
 * Converts the update mode between its enum, its stored name and its log name, and serves the
 * commands that read and change it. The choice and its lock are two separate store keys;
 * provisioning writes both, while the user's command writes only the choice and is refused when
 * the lock is set.
 */
#include "src/commands/connection/update_mode.hpp"

#include "src/commands/connection/settings.hpp"
#include "src/state/connection_state.hpp"
#include "src/utils/logging.hpp"

namespace ludrin {

// The enum value is used as an index, so the enumerators and kUpdateModeNames must keep the same
// order. read_update_mode relies on this in the other direction.
std::string_view json_name(UpdateMode mode) { return kUpdateModeNames[static_cast<std::size_t>(mode)]; }

std::string_view display_name(UpdateMode mode) {
  switch (mode) {
    case UpdateMode::Prompt: return "Prompt";
    case UpdateMode::Auto: return "Auto";
    case UpdateMode::Disabled: return "Disabled";
  }
  return "Prompt";
}

std::optional<UpdateMode> read_update_mode(const velun::json& value, std::string* reason) {
  auto i = read_named_variant(value, kUpdateModeNames.data(), kUpdateModeNames.size(), reason);
  if (!i) return std::nullopt;
  return static_cast<UpdateMode>(*i);
}

velun::ordered_json to_json(const UpdateModeInfo& info) {
  velun::ordered_json out;
  out["mode"] = json_name(info.mode);
  out["locked"] = info.locked;
  return out;
}

UpdateModeInfo read_update_mode_info(velun::AppHandle& app) {
  UpdateModeInfo info;
  auto store = settings::open(app);
  // Without a store the struct's own defaults are answered, so reading the mode does not report a
  // failure.
  if (!store) return info;
  // A stored value that names no known mode falls back to Prompt.
  if (auto v = store->get("update_mode")) info.mode = read_update_mode(*v).value_or(UpdateMode::Prompt);
  info.locked = settings::read_flag(*store.store, "update_mode_locked");
  return info;
}

void register_update_mode_commands(velun::CommandRegistry& commands) {
  commands.async("get_update_mode", [](velun::CommandContext& c) -> velun::Reply {
    return to_json(read_update_mode_info(c.app()));
  });
  commands.async("set_update_mode", [](velun::CommandContext& c) -> velun::Reply {
    const auto mode = c.arg<UpdateMode>("mode");
    auto store = settings::open(c.app());
    if (!store) return velun::Reply::error(settings::access_error(store.error));
    // The lock is read from the store on each call, before anything is written, so a refused
    // request leaves the stored mode as it was.
    if (settings::read_flag(*store.store, "update_mode_locked")) {
      add_log("⚠️ set_update_mode(" + std::string(display_name(mode)) + ") rejected — mode is locked by provisioning");
      return velun::Reply::error("Update mode is locked by your administrator");
    }
    store->set("update_mode", json_name(mode));
    if (auto err = store->save()) return velun::Reply::error(settings::save_error(*err));
    add_log("⚙️ User set update mode to " + std::string(display_name(mode)));
    return nullptr;
  });
}

}  // namespace ludrin
