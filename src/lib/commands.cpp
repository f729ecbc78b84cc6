#include "src/lib/commands.hpp"

#include "src/commands/default_app.hpp"
#include "src/commands/platform.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {

// One line per command group, in the order of the groups' folders under src/commands/.
// Add `register_<group>_commands(commands);` here when a group lands.
void register_commands(velun::CommandRegistry& commands) {
  default_app::register_default_app_commands(commands);  // is_default_pdf_handler, set_as_default_pdf_handler
  register_log_commands(commands);  // get_velun_logs
  register_platform_commands(commands);  // get_desktop_os
}

}  // namespace ludrin
