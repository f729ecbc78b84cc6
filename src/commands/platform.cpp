/*
 * Answers `get_desktop_os` with the name fixed at build time, copied into a std::string for the
 * reply.
 */
#include "src/commands/platform.hpp"

#include <string>

#include "velun/core/commands.hpp"

namespace ludrin {

void register_platform_commands(velun::CommandRegistry& commands) {
  commands.sync("get_desktop_os", [](velun::CommandContext&) -> velun::Reply { return std::string(desktop_os()); });
}

}  // namespace ludrin
