// The update policy: ask first, update automatically or never check, and the
// administrator's lock on it.
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "velun/core/app.hpp"
#include "velun/core/args.hpp"

namespace ludrin {

enum class UpdateMode { Prompt, Auto, Disabled };

inline constexpr std::array<std::string_view, 3> kUpdateModeNames{"prompt", "auto", "disabled"};

std::string_view json_name(UpdateMode mode);     // "prompt", "auto", "disabled"
std::string_view display_name(UpdateMode mode);  // "Prompt", "Auto", "Disabled"
// The exact lower-case string, or a one-key object {name: null}.
std::optional<UpdateMode> read_update_mode(const velun::json& value, std::string* reason = nullptr);

struct UpdateModeInfo {
  UpdateMode mode = UpdateMode::Prompt;
  bool locked = false;
};
velun::ordered_json to_json(const UpdateModeInfo& info);  // {"mode": ..., "locked": ...}

// Never fails and logs nothing: prompt and unlocked when the store cannot be opened.
UpdateModeInfo read_update_mode_info(velun::AppHandle& app);

// get_update_mode, set_update_mode.
void register_update_mode_commands(velun::CommandRegistry& commands);

}  // namespace ludrin

namespace velun::detail {
template <>
struct ArgConvert<ludrin::UpdateMode> {
  static std::optional<ludrin::UpdateMode> from(const json& v, std::string& reason) {
    return ludrin::read_update_mode(v, &reason);
  }
};
}  // namespace velun::detail
