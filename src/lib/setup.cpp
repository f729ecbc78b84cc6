#include "src/lib/setup.hpp"

#include "src/commands/window.hpp"
#include "src/utils/logging.hpp"

namespace ludrin {

// The start-up lifecycle (provisioning, launch files, deep links, starting the processing
// server) fills this routine in; for now it logs the start and opens the main window.
std::optional<std::string> setup(velun::AppHandle& app) {
  add_log("🚀 Setup started");
  if (auto error = build_main_window(app)) return "Failed to create main window: " + *error;
  return std::nullopt;
}

}  // namespace ludrin
