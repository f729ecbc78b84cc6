// Drag-path capture: pages receive dropped files without their paths. The shell records the
// paths of the most recent drop on any captured web view, and `resolve_dropped_file_paths`
// matches each file the page describes (name, size, modification second) to exactly one.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velun/core/args.hpp"

namespace velun {
class CommandRegistry;
}

namespace ludrin::file_drop {

// One dropped file as the page describes it.
struct DroppedFile {
  std::string name;            // with its extension, without folder
  std::uint64_t size = 0;      // bytes
  std::uint64_t last_modified = 0;  // milliseconds since the epoch
};

// For each file: the one captured path with its name, a regular file's size and the same
// whole second of modification; none when no path or more than one fits.
std::vector<std::optional<std::string>> matching_paths(const std::vector<DroppedFile>& files,
                                                       const std::vector<std::string>& captured);

// The paths of the most recent drop. Main thread and command thread.
void replace_snapshot(std::vector<std::string> paths);
// A copy of the snapshot, left as it is.
std::vector<std::string> peek_snapshot();
// Answers the matches and empties the snapshot, under its lock.
std::vector<std::optional<std::string>> take_and_match(const std::vector<DroppedFile>& files);

// Follows one web view's drags: the URI list may arrive before the drop (when the view asks for
// it while the pointer moves) or after it; either way the drop records it. A drop that carries
// no file list leaves the snapshot empty. `drag` identifies one drag (its native context).
class DropRecorder {
 public:
  void data_received(std::uintptr_t drag, bool is_uri_list, std::string_view data);
  void dropped(std::uintptr_t drag, bool offers_uri_list);

 private:
  std::uintptr_t pending_drag_ = 0;
  std::vector<std::string> pending_paths_;
  std::uintptr_t awaited_drag_ = 0;  // dropped before its list arrived
};

// The platform's one-time installation on a window's native web view (main thread).
using CaptureInstaller = std::function<void(void* native_webview)>;
void set_capture_installer(CaptureInstaller installer);

// `install_drag_capture`, `resolve_dropped_file_paths` (sync).
void register_file_drop_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::file_drop

namespace velun::detail {
template <>
struct ArgConvert<ludrin::file_drop::DroppedFile> {
  static std::optional<ludrin::file_drop::DroppedFile> from(const json& v, std::string& reason);
};
}  // namespace velun::detail
