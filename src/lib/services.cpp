// The lifecycle's calls into the rest of the program, wired to the real code.
#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/stop.hpp"
#include "src/commands/connection/provisioning.hpp"
#include "src/commands/files.hpp"
#include "src/commands/watcher/watcher.hpp"
#include "src/commands/window.hpp"
#include "src/lib/lifecycle.hpp"

namespace ludrin {

// No lambda captures anything, so the struct can be copied freely, as run() does for its
// callbacks, and outlives this call without dangling references.
LifecycleServices program_services() {
  LifecycleServices s;
  s.apply_provisioning = [](velun::AppHandle& app) -> std::optional<std::string> {
    auto outcome = apply_provisioning_if_present(app);
    // Only a failed outcome hands its message on; any other result answers nothing, so start-up
    // continues.
    if (outcome.failed()) return outcome.message;
    return std::nullopt;
  };
  s.build_main_window = [](velun::AppHandle& app, bool with_launch_files) {
    return build_main_window(app, with_launch_files);
  };
  s.add_opened_file = [](const std::string& path) { add_opened_file(path); };
  s.start_backend_in_background = [](velun::AppHandle& app, bool with_launch_files) {
    // Without launch files the hold is zero milliseconds, so the server's start is not delayed.
    backend::start_backend_in_background(app, with_launch_files ? backend::kLaunchFileServerHold
                                                                : std::chrono::milliseconds{});
  };
  s.cleanup_backend = [] { backend::cleanup_backend(); };
  s.target_window_label = [](velun::AppHandle& app) { return target_window_label(app); };
  s.forward_files_to_window = [](velun::AppHandle& app, const std::string& label,
                                 const std::vector<std::string>& paths) { forward_files_to_window(app, label, paths); };
  s.release_window_watches = [](velun::AppHandle& app, const std::string& label) {
    watcher::release_window_watches(app, label);
  };
  s.window_bookkeeping = [](velun::AppHandle& app, const velun::RunEvent& event) {
    // handle_window_run_event also forwards native drops to their window. Letting only
    // WindowDestroyed through keeps this service to dropping the window's queued file ids, and a
    // drop event passed here does nothing.
    if (event.kind == velun::RunEvent::Kind::WindowDestroyed) handle_window_run_event(app, event);
  };
  return s;
}

}  // namespace ludrin
