// The run-event handler: exit, window close and destruction, dropped and opened files.
#pragma once
#include "velun/core/app.hpp"

namespace ludrin {

void handle_run_event(velun::AppHandle& app, const velun::RunEvent& event);

}  // namespace ludrin
