#include "src/lib/run_events.hpp"

#include "src/utils/logging.hpp"

namespace ludrin {

// The lifecycle work (stopping the processing server on exit, releasing a destroyed window's
// watches, forwarding dropped and opened files) is added here as those parts land.
void handle_run_event(velun::AppHandle&, const velun::RunEvent& event) {
  if (event.kind == velun::RunEvent::Kind::ExitRequested) add_log("🔄 Exit requested");
}

}  // namespace ludrin
