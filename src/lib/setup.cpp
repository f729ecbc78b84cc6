/*
 * Runs the start-up work in a fixed order: managed settings, main window, files from the command
 * line, deep links, then the background backend. A provisioning failure ends the sequence before a
 * window is built and leaves an error dialog whose dismissal exits with code 1, while a window
 * failure is answered to the caller as text. The same parsed file list serves the window builder,
 * the opened-file hook and the backend starter.
 */
#include "src/lib/setup.hpp"

#include "config/identity.hpp"
#include "src/lib/launch_args.hpp"
#include "src/utils/logging.hpp"
#include "velun/plugins/deep_link.hpp"

namespace ludrin {

velun::MessageDialog managed_settings_dialog(const std::string& failure) {
  const std::string product(config::kProductName);
  velun::MessageDialog dialog;
  dialog.title = product + " — managed settings error";
  dialog.kind = "error";
  dialog.message = product + " could not apply your managed settings and cannot start.\n\n" + failure +
                   "\n\nContact your administrator to correct the provisioning file or restore access to the "
                   "settings store, then restart " + product + ".";
  return dialog;
}

std::optional<std::string> setup(velun::AppHandle& app, const LifecycleServices& services, const Launch& launch) {
  add_log("🚀 Velun app setup started");

  if (services.apply_provisioning) {
    if (auto failure = services.apply_provisioning(app)) {
      add_log("⚠️ Failed to apply provisioning file: " + *failure);
      // Shown once setup has answered, without holding the event loop (a stop signal still
      // ends the process); its dismissal ends the process through the usual exit clean-up.
      auto dialog = managed_settings_dialog(*failure);
      // The dialog is captured by value because the task may run after this function has returned;
      // app is held by reference and must outlive it.
      app.backend().post_to_main([&app, dialog] { app.backend().show_message(std::nullopt, dialog, [&app] { app.exit(1); }); });
      // Answers no error although the sequence stopped: an error would fail start-up, and the
      // event loop is still needed to show the dialog.
      return std::nullopt;
    }
  }

  const auto launch_files = parse_launch_files(launch.args);
  if (auto error = services.build_main_window(app, !launch_files.empty())) {
    add_log("❌ Failed to build main window: " + *error);
    return *error;
  }

  for (const auto& path : launch_files) {
    add_log("📂 Initial file from command line: " + path);
    if (services.add_opened_file) services.add_opened_file(path);
  }

  if (launch.deep_link) {
    if (auto urls = launch.deep_link->current())
      for (const auto& url : *urls) dispatch_deep_link(app, url);
    launch.deep_link->on_new_urls([&app](const velun::json& payload) {
      if (!payload.is_array()) return;
      std::vector<std::string> urls;
      // Collected first and dispatched afterwards, so a payload such as ["x", 5] dispatches
      // nothing, not even "x".
      for (const auto& url : payload) {
        if (!url.is_string()) return;  // not a list of URLs: dropped whole
        urls.push_back(url.get<std::string>());
      }
      for (const auto& url : urls) dispatch_deep_link(app, url);
    });
  }

  if (services.start_backend_in_background) services.start_backend_in_background(app, !launch_files.empty());

  add_log("🔍 DEBUG: Setup completed");
  return std::nullopt;
}

}  // namespace ludrin
