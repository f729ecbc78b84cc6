// Signed self-update: check, download and install, restart, version and whether installing is possible.
#pragma once
#include <cstdint>
#include <optional>

#include "velun/core/json.hpp"

namespace velun {
class CommandRegistry;
}

namespace ludrin {

// {"downloaded", "total", "percent"}: percent is downloaded / total * 100 kept within 0..100,
// 0.0 while the total is unknown.
velun::ordered_json update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// check_for_update, download_and_install_update, restart_app, get_app_version, can_install_updates.
void register_updater_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
