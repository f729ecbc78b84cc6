// The application's windows and the hand-over of files to them.
//
// Paths travel through the process-wide opened-file list and are announced with "files-changed";
// ids of files the pages already hold travel through a queue per window label and are announced
// with "window-files-ready". The first window is "main", every further one "main-{n}".
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velun/core/app.hpp"

namespace ludrin {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kWindowFilesReadyEvent = "window-files-ready";
inline constexpr int kWindowWidth = 1280, kWindowHeight = 800;
inline constexpr int kWindowMinWidth = 1030, kWindowMinHeight = 600;

// A window label, or the error text that stands in its place.
struct LabelResult {
  std::string label;
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
  static LabelResult success(std::string label) { return {std::move(label), std::nullopt}; }
  static LabelResult failure(std::string error) { return {{}, std::move(error)}; }
};

// The settings every window shares; `file_drop` is off only for "main".
velun::WindowSpec window_spec(const std::string& label, const std::string& content_path);

// The first page of a window opened with files to show learns it from this script, before it asks the shell
// which files they are: it starts the viewer's engine at once. Only the fact travels, never a path or content.
inline constexpr const char* kLaunchFilesScript =
    "Object.defineProperty(window, '__LUDRIN_LAUNCH_FILES__', { value: true, configurable: false, writable: false });";

// Main thread. Build the window "main" / any labelled window showing `content_path`.
// Answer nothing, or the framework's error text.
std::optional<std::string> build_main_window(velun::AppHandle& app, bool with_launch_files = false);
std::optional<std::string> build_window(velun::AppHandle& app, const std::string& label,
                                        const std::string& content_path);

// "main-{n}" with the next number of the process-wide counter (2, 3, ...; never reused).
std::string next_window_label();

// Main thread: a new window whose page finds `paths` in the opened-file list.
LabelResult spawn_new_window(velun::AppHandle& app, const std::vector<std::string>& paths);

// The per-window queue of file ids.
void queue_file_ids(const std::string& label, const std::vector<std::string>& ids);
std::vector<std::string> take_window_file_ids(const std::string& label);  // removes the entry
// A closed window's ids can never be taken: drop them with the window.
void forget_window_file_ids(const std::string& label);

// Which window receives files from outside: the first focused one, else "main", else any.
// `focused` answers nothing when a window cannot say (such windows are skipped).
std::optional<std::string> choose_target_label(const std::vector<std::string>& labels,
                                               const std::function<std::optional<bool>(const std::string&)>& focused);
// Main thread.
std::optional<std::string> target_window_label(velun::AppHandle& app);

// Main thread. Appends `paths` to the opened-file list and tells the window (or, when it is gone,
// every window) with "files-changed"; an existing window is focused and un-minimised. Never fails.
void forward_files_to_window(velun::AppHandle& app, const std::string& label, const std::vector<std::string>& paths);

// From a worker: runs `task` on the main thread and waits for its answer there without holding
// the main thread. A task dropped unanswered yields "channel closed". On the main thread the
// task runs at once.
LabelResult run_on_main_thread_result(velun::AppHandle& app, std::function<LabelResult()> task);

// The run events this module answers: native drops on windows (forwarded to that window) and
// destroyed windows (their queued ids are dropped). Main thread.
void handle_window_run_event(velun::AppHandle& app, const velun::RunEvent& event);

// `open_in_new_window`, `open_files_in_new_window`, `pop_window_file_ids` (async).
void register_window_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
