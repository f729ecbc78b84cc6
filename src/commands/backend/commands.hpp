// The command group of the local processing server: `start_backend`, `get_backend_port`.
#pragma once

namespace velun {
class CommandRegistry;
}

namespace ludrin {

void register_backend_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
