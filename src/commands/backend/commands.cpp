/*
 * Connects the page's two server commands to the backend functions: a failed start becomes an
 * error reply, a success text a plain one, and an unknown port is answered as null.
 */
#include "src/commands/backend/commands.hpp"

#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/output.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {

void register_backend_commands(velun::CommandRegistry& commands) {
  commands.async("start_backend", [](velun::CommandContext& c) -> velun::Reply {
    auto result = backend::start_backend(&c.app());
    if (!result.ok) return velun::Reply::error(result.text);
    return result.text;
  });
  commands.sync("get_backend_port", [](velun::CommandContext&) -> velun::Reply {
    if (auto port = backend::get_backend_port()) return *port;
    return nullptr;
  });
}

}  // namespace ludrin
