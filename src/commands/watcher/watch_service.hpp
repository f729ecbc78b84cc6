// The file-system change service the disk watcher stands on: one watcher, folders added one
// at a time (non-recursively), notifications delivered to a handler on the service's own
// thread. The inotify implementation lives beside it; tests drive the watcher with fakes.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ludrin::watcher {

enum class Kind { Any, Access, Create, Modify, Remove, Other };
// Modify: Any, Data, Metadata, Name, Other. Remove: Any, File, Folder, Other.
enum class Detail { Any, Data, Metadata, Name, File, Folder, Other };

struct WatchEvent {
  Kind kind = Kind::Any;
  Detail detail = Detail::Any;
  std::vector<std::string> paths;
  bool rescan = false;  // the service lost track: every watched file may have changed
  // The watched folders in `paths` were removed and made again, and are watched anew: whatever
  // they hold now may differ from before (kind Create, detail Folder).
  bool folder_back = false;
};

// An error, or an event.
struct Notification {
  std::optional<std::string> error;
  WatchEvent event;
};

using NotificationHandler = std::function<void(const Notification&)>;

// A running watcher; destroying it stops it (no notification is delivered afterwards).
class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // Starts watching `folder` non-recursively; answers the error text when that fails. A
  // watched folder that is removed is watched again when a folder of that path comes back.
  virtual std::optional<std::string> watch(const std::string& folder) = 0;
};

struct CreatedWatcher {
  std::unique_ptr<FolderWatcher> watcher;  // null when creation failed
  std::string error;
};

// Creates a watcher with the service's default settings.
using WatcherFactory = std::function<CreatedWatcher(NotificationHandler)>;

// The inotify service.
CreatedWatcher create_inotify_watcher(NotificationHandler handler);

}  // namespace ludrin::watcher
