#include "src/lib/run_events.hpp"

#include <algorithm>

#include "src/lib/launch_args.hpp"
#include "src/lib/navigation.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/url.hpp"

namespace ludrin {
namespace {

using Kind = velun::RunEvent::Kind;

std::string target_label(velun::AppHandle& app, const LifecycleServices& services) {
  auto label = services.target_window_label ? services.target_window_label(app) : std::nullopt;
  return label.value_or("main");
}

void forward(velun::AppHandle& app, const LifecycleServices& services, const std::string& label,
             const std::vector<std::string>& paths) {
  if (services.forward_files_to_window) services.forward_files_to_window(app, label, paths);
}

// Focus, then un-minimise; a window that is gone is no failure.
void bring_forward(velun::AppHandle& app, const std::string& label) {
  const auto labels = app.backend().window_labels();
  if (std::find(labels.begin(), labels.end(), label) != labels.end()) app.backend().focus_window(label);
}

void on_close_requested(velun::AppHandle& app, const std::string& label) {
  add_log("🔄 Window close requested (will cleanup on actual exit)...");
  auto url = app.backend().window_url(label);
  if (!url) return;
  auto parsed = velun::parse_url(*url);
  if (parsed && is_app_url(*parsed)) return;
  add_log("🚨 Webview '" + label + "' is off-app, destroying window directly");
  app.backend().destroy_window(label);
}

}  // namespace

void handle_run_event(velun::AppHandle& app, const velun::RunEvent& event, const LifecycleServices& services) {
  switch (event.kind) {
    case Kind::ExitRequested:
      add_log("🔄 App exit requested, cleaning up...");
      // The server stops before the framework's own clean-up; the exit is never prevented.
      if (services.cleanup_backend) services.cleanup_backend();
      break;
    case Kind::WindowCloseRequested:
      on_close_requested(app, event.window_label);
      break;
    case Kind::WindowDestroyed:
      if (services.release_window_watches) services.release_window_watches(app, event.window_label);
      if (services.window_bookkeeping) services.window_bookkeeping(app, event);
      break;
    case Kind::DragDrop: {
      add_log("📂 Files dropped on window '" + event.window_label + "': " + quoted_list(event.paths));
      std::vector<std::string> paths;
      for (const auto& p : event.paths)
        if (velun::is_valid_utf8(p)) paths.push_back(p);
      if (!paths.empty()) forward(app, services, event.window_label, paths);
      break;
    }
    case Kind::Opened: {
      add_log("📂 Velun file opened event: " + quoted_list(event.urls));
      std::vector<std::string> paths;
      for (const auto& url : event.urls)
        if (auto path = file_url_to_path(url)) paths.push_back(*path);
      if (!paths.empty()) forward(app, services, target_label(app, services), paths);
      break;
    }
    case Kind::Ready:
      break;
  }
}

void handle_second_launch(velun::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd,
                          const LifecycleServices& services) {
  add_log("📂 Second instance detected with args: " + quoted_list(args));
  // Relative paths name files in the later launch's working folder, not in ours.
  const auto files = parse_launch_files(args, cwd.empty() ? std::nullopt : std::optional<std::string>(cwd));
  const std::string label = target_label(app, services);
  if (!files.empty()) {
    add_log("📂 Forwarding " + std::to_string(files.size()) + " file(s) to existing window '" + label + "'");
    forward(app, services, label, files);
    return;
  }
  bring_forward(app, label);
}

void dispatch_deep_link(velun::AppHandle& app, const std::string& url) {
  add_log("🔗 Dispatching deep link: " + url);
  app.emit("deep-link", url);
  app.run_on_main([&app] { bring_forward(app, "main"); });
}

}  // namespace ludrin
