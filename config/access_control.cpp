#include "config/app_config.hpp"

namespace ludrin::config {

// Which windows may call which "plugin:" commands, and with which scopes. Until the table of
// granted commands lands, every plugin command is let through (the program's own commands
// never pass this gate; the origin check in front of it applies to all).
velun::AccessCheck access_control() { return {}; }

}  // namespace ludrin::config
