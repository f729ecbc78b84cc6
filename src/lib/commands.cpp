#include "src/lib/commands.hpp"

#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {

// One line per command group, in the order of the groups' folders under src/commands/.
// Add `register_<group>_commands(commands);` here when a group lands.
void register_commands(velun::CommandRegistry& commands) {
  register_log_commands(commands);  // get_velun_logs
}

}  // namespace ludrin
