// The disk watcher: windows register the paths of files they show; one process-wide
// file-system watcher watches their folders and every window hears "disk-files-changed"
// with the registered strings of the files that changed, disappeared or lost their folder.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/commands/watcher/watch_service.hpp"
#include "velun/core/app.hpp"

namespace ludrin::watcher {

inline constexpr const char* kDiskFilesChangedEvent = "disk-files-changed";
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// Where a path the service reports leads: never changed once built, shared with the handler.
struct Routes {
  std::unordered_map<std::string, std::vector<std::string>> by_file;  // file path -> registered strings
  std::unordered_map<std::string, std::vector<std::string>> by_dir;   // folder -> registered strings in it
};

// Builds the routes and the set of folders to watch from the registered strings (logging the
// ones that cannot be watched).
std::pair<Routes, std::set<std::string>> build_routes(const std::vector<std::string>& registered);

// A value behind a mutex that is poisoned when an exception leaves while it is held.
template <class T>
class Poisonable {
 public:
  class Guard {
   public:
    Guard(Poisonable& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    void unlock() { lock_.unlock(); }

   private:
    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // None when poisoned.
  std::optional<Guard> lock() {
    Guard guard(*this);
    if (poisoned_) return std::nullopt;
    return guard;
  }
  void poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

class DiskWatcher {
 public:
  explicit DiskWatcher(WatcherFactory factory) : factory_(std::move(factory)) {}

  // The one operation that changes the watch state: `label` now registers `paths` (an empty
  // list, or a label that is not open, removes its registration). Answers an error text.
  std::optional<std::string> reconcile(velun::AppHandle& app, const std::string& label,
                                       const std::vector<std::string>& paths, const std::vector<std::string>& open_labels);

  // The service's handler: one notification in, at most one event out. Never fails.
  void handle_event(velun::AppHandle& app, const Notification& notification);

  // For inspection.
  bool has_watcher();
  std::set<std::string> watched_dirs();
  std::shared_ptr<const Routes> routes();
  std::map<std::string, std::vector<std::string>> claims();
  // Tests: makes the named lock ("watcher", "claims", "routes", "dirs") poisoned.
  void poison(const std::string& lock);

 private:
  WatcherFactory factory_;
  Poisonable<std::map<std::string, std::vector<std::string>>> claims_;  // window label -> strings as sent
  Poisonable<std::shared_ptr<const Routes>> routes_;
  Poisonable<std::set<std::string>> watched_dirs_;  // folders the current watcher watches
  Poisonable<std::unique_ptr<FolderWatcher>> watcher_;  // last: stopped before the rest goes
};

// The process-wide watcher (inotify).
DiskWatcher& disk_watcher();

// The labels of the application's windows.
std::vector<std::string> live_labels(velun::AppHandle& app);

// A destroyed window's registration goes; failures are only logged.
void release_window_watches(velun::AppHandle& app, const std::string& label);

// The application is going away: every registration goes and the watcher stops, so no
// notification can reach a handle that no longer exists.
void stop_disk_watcher(velun::AppHandle& app);

// `watch_disk_paths`, `unwatch_disk_paths` (sync).
void register_watcher_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::watcher
