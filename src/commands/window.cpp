#include "src/commands/window.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "config/build_settings.hpp"
#include "config/identity.hpp"
#include "src/commands/files.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {
namespace {

// Labels of further windows; starts at 2 so the first further window is "main-2".
std::atomic<std::uint32_t> NEXT_WINDOW_ID{2};

// Window label -> file ids waiting for that window's page. The lock is held only for the map
// operation: nothing is logged and no other lock is taken under it.
struct PendingFileIds {
  std::mutex mutex;
  std::optional<std::map<std::string, std::vector<std::string>>> by_label;
};

PendingFileIds& PENDING_FILE_IDS() {
  static PendingFileIds pending;
  return pending;
}

// The page at `content_path` of the web interface the application carries (development builds:
// of the development server). The start page "/" is the interface's index page.
std::string app_page_url(const std::string& content_path) {
  if (config::kDevServer) return std::string(config::kDevOrigin) + content_path;
  return std::string(config::kAppOrigin) + (content_path == "/" ? "/index.html" : content_path);
}

// Exists when its metadata can be read, following symbolic links; folders count.
bool path_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

velun::Reply to_reply(const LabelResult& result) {
  if (!result.ok()) return velun::Reply::error(*result.error);
  return result.label;
}

}  // namespace

velun::WindowSpec window_spec(const std::string& label, const std::string& content_path) {
  velun::WindowSpec spec;
  spec.label = label;
  spec.title = std::string(config::kProductName);
  spec.url = app_page_url(content_path);
  spec.width = kWindowWidth;
  spec.height = kWindowHeight;
  spec.min_width = kWindowMinWidth;
  spec.min_height = kWindowMinHeight;
  spec.resizable = true;
  // The overlay title bar, hidden title text and button position have no counterpart in a
  // GTK window with its normal decorations; the window keeps them.
  spec.file_drop = true;
  return spec;
}

std::optional<std::string> build_window(velun::AppHandle& app, const std::string& label,
                                        const std::string& content_path) {
  std::string error;
  if (!app.backend().create_window(window_spec(label, content_path), error)) return error;
  return std::nullopt;
}

std::optional<std::string> build_main_window(velun::AppHandle& app, bool with_launch_files) {
  auto spec = window_spec(kMainWindowLabel, "/");
  if (with_launch_files) spec.first_page_script = kLaunchFilesScript;
  // Drops on "main" reach its page, which recovers the dropped files' paths itself.
  spec.file_drop = false;
  std::string error;
  if (!app.backend().create_window(spec, error)) return error;
  return std::nullopt;
}

std::string next_window_label() {
  return "main-" + std::to_string(NEXT_WINDOW_ID.fetch_add(1, std::memory_order_seq_cst));
}

LabelResult spawn_new_window(velun::AppHandle& app, const std::vector<std::string>& paths) {
  const std::string label = next_window_label();
  for (const auto& path : paths) add_opened_file(path);
  if (auto error = build_window(app, label, "/")) {
    add_log("❌ Failed to spawn new window '" + label + "': " + *error);
    return LabelResult::failure(*error);  // the paths stay in the opened-file list
  }
  add_log("🪟 Spawned new window '" + label + "' with " + std::to_string(paths.size()) + " initial file(s)");
  if (!paths.empty()) app.emit_to(label, kFilesChangedEvent, nullptr);
  return LabelResult::success(label);
}

void queue_file_ids(const std::string& label, const std::vector<std::string>& ids) {
  auto& pending = PENDING_FILE_IDS();
  std::lock_guard lock(pending.mutex);
  if (!pending.by_label) pending.by_label.emplace();
  auto& entry = (*pending.by_label)[label];
  entry.insert(entry.end(), ids.begin(), ids.end());
}

std::vector<std::string> take_window_file_ids(const std::string& label) {
  auto& pending = PENDING_FILE_IDS();
  std::lock_guard lock(pending.mutex);
  if (!pending.by_label) return {};
  auto node = pending.by_label->extract(label);
  return node ? std::move(node.mapped()) : std::vector<std::string>{};
}

void forget_window_file_ids(const std::string& label) { take_window_file_ids(label); }

std::optional<std::string> choose_target_label(const std::vector<std::string>& labels,
                                               const std::function<std::optional<bool>(const std::string&)>& focused) {
  if (labels.empty()) return std::nullopt;
  for (const auto& label : labels)
    if (focused(label).value_or(false)) return label;
  for (const auto& label : labels)
    if (label == kMainWindowLabel) return label;
  return labels.front();
}

std::optional<std::string> target_window_label(velun::AppHandle& app) {
  auto& backend = app.backend();
  return choose_target_label(backend.window_labels(),
                             [&backend](const std::string& label) { return backend.window_focused(label); });
}

void forward_files_to_window(velun::AppHandle& app, const std::string& label, const std::vector<std::string>& paths) {
  for (const auto& path : paths) add_opened_file(path);
  const auto labels = app.backend().window_labels();
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
    app.emit(kFilesChangedEvent, nullptr);  // no window is created for them
    return;
  }
  app.emit_to(label, kFilesChangedEvent, nullptr);
  app.backend().focus_window(label);  // focuses and leaves the minimised state; failures are ignored
}

LabelResult run_on_main_thread_result(velun::AppHandle& app, std::function<LabelResult()> task) {
  try {
    return app.run_on_main(std::move(task)).get();
  } catch (const std::future_error&) {
    return LabelResult::failure("channel closed");  // the main thread dropped the task
  } catch (const std::exception& e) {
    return LabelResult::failure(e.what());
  }
}

void handle_window_run_event(velun::AppHandle& app, const velun::RunEvent& event) {
  using Kind = velun::RunEvent::Kind;
  if (event.kind == Kind::DragDrop && !event.paths.empty()) forward_files_to_window(app, event.window_label, event.paths);
  if (event.kind == Kind::WindowDestroyed) forget_window_file_ids(event.window_label);
}

void register_window_commands(velun::CommandRegistry& commands) {
  commands.async("open_in_new_window", [](velun::CommandContext& c) -> velun::Reply {
    const auto paths = c.arg<std::vector<std::string>>("paths");
    std::vector<std::string> kept;
    for (const auto& path : paths) {
      if (path_exists(path)) kept.push_back(path);
      else add_log("⚠️ Ignoring non-existent path for new window: " + path);
    }
    auto& app = c.app();
    return to_reply(run_on_main_thread_result(app, [&app, kept] { return spawn_new_window(app, kept); }));
  });

  commands.async("open_files_in_new_window", [](velun::CommandContext& c) -> velun::Reply {
    const auto ids = c.arg<std::vector<std::string>>("fileIds");
    const std::string label = next_window_label();  // taken before the hop
    auto& app = c.app();
    return to_reply(run_on_main_thread_result(app, [&app, label, ids]() -> LabelResult {
      if (auto error = build_window(app, label, "/")) return LabelResult::failure(*error);  // ids discarded
      queue_file_ids(label, ids);
      add_log("🪟 Spawned new window '" + label + "' for " + std::to_string(ids.size()) + " stored file(s)");
      app.emit_to(label, kWindowFilesReadyEvent, nullptr);
      return LabelResult::success(label);
    }));
  });

  // Test builds: stands in for the desktop delivering a native drop on a window, which cannot be
  // produced under a virtual display.
  if constexpr (config::kTestHooks) {
    commands.async("test_drop_files", [](velun::CommandContext& c) -> velun::Reply {
      auto drop = velun::RunEvent::of(velun::RunEvent::Kind::DragDrop, c.arg<std::string>("label"));
      drop.paths = c.arg<std::vector<std::string>>("paths");
      auto& app = c.app();
      app.run_on_main([&app, drop] { handle_window_run_event(app, drop); }).get();
      return nullptr;
    });
  }

  commands.async("pop_window_file_ids", [](velun::CommandContext& c) -> velun::Reply {
    const std::string label = c.window_label();
    auto ids = take_window_file_ids(label);
    if (!ids.empty())
      add_log("📂 Returning " + std::to_string(ids.size()) + " stored file id(s) for window '" + label + "'");
    return ids;
  });
}

}  // namespace ludrin
