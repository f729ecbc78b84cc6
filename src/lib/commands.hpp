// The program's own commands. Each command group registers its commands here when its
// code lands; a name nobody registered answers "Command {name} not found".
#pragma once

namespace velun {
class CommandRegistry;
}

namespace ludrin {

void register_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
