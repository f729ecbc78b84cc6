#include "src/lib/run_events.hpp"

#include "src/commands/window.hpp"
#include "src/utils/logging.hpp"

namespace ludrin {

// The lifecycle work (stopping the processing server on exit, releasing a destroyed window's
// watches, forwarding dropped and opened files) is added here as those parts land.
void handle_run_event(velun::AppHandle& app, const velun::RunEvent& event) {
  if (event.kind == velun::RunEvent::Kind::ExitRequested) add_log("🔄 Exit requested");
  handle_window_run_event(app, event);  // drops on windows, destroyed windows' pending ids
}

}  // namespace ludrin
