// What the setup routine and the run events call in the rest of the program: provisioning,
// the windows and the opened-file list, the local processing server and the disk watcher.
// `program_services()` wires the real code; tests give recording fakes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::plugins {
class DeepLinkPlugin;
}

namespace ludrin {

struct LifecycleServices {
  // Applies a managed provisioning file; answers the failure that must stop start-up.
  std::function<std::optional<std::string>(velun::AppHandle&)> apply_provisioning;
  // Builds the window "main", telling its first page whether the launch brought files; answers the framework's
  // error text.
  std::function<std::optional<std::string>(velun::AppHandle&, bool with_launch_files)> build_main_window;
  std::function<void(const std::string& path)> add_opened_file;
  // Starts the local processing server on a worker; logs its own failure. With launch files it waits a
  // while first (the page starts it once the first page is drawn).
  std::function<void(velun::AppHandle&, bool with_launch_files)> start_backend_in_background;
  // Stops the local processing server; blocks until it has ended.
  std::function<void()> cleanup_backend;
  std::function<std::optional<std::string>(velun::AppHandle&)> target_window_label;
  std::function<void(velun::AppHandle&, const std::string& label, const std::vector<std::string>& paths)>
      forward_files_to_window;
  // Drops a destroyed window's disk-watch claims and reconciles the disk watcher.
  std::function<void(velun::AppHandle&, const std::string& label)> release_window_watches;
  // The window module's own bookkeeping of destroyed windows.
  std::function<void(velun::AppHandle&, const velun::RunEvent&)> window_bookkeeping;
};

LifecycleServices program_services();

// Setup's inputs besides the services.
struct Launch {
  std::vector<std::string> args;                          // the process's command line
  velun::plugins::DeepLinkPlugin* deep_link = nullptr;    // start URLs and later URLs
};

// The dialog of a managed-settings failure.
velun::MessageDialog managed_settings_dialog(const std::string& failure);

// The setup routine: answers an error message to fail start-up.
std::optional<std::string> setup(velun::AppHandle& app, const LifecycleServices& services, const Launch& launch);

// The run-event handler (main thread).
void handle_run_event(velun::AppHandle& app, const velun::RunEvent& event, const LifecycleServices& services);

// A later launch of the program, handed over by the single-instance plugin (main thread).
void handle_second_launch(velun::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd,
                          const LifecycleServices& services);

// Hands a URL of the program's scheme to the web interface ("deep-link") and brings "main"
// forward. Any thread; never fails.
void dispatch_deep_link(velun::AppHandle& app, const std::string& url);

}  // namespace ludrin
