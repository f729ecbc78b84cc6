/*
 * Turns the file paths each window registers into a set of watched folders, and turns the
 * service's notifications back into the strings those windows sent. Registration passes through
 * `reconcile`, which updates the claims, rebuilds the routes and replaces the watcher only when
 * the folder set differs. `handle_event` runs on the service's thread and shares just the routes
 * with it, through an immutable snapshot. `reconcile` takes its locks in the order watcher,
 * claims, routes, dirs, and the commands at the end reach it through one process-wide instance.
 */
#include "src/commands/watcher/watcher.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "src/commands/disk/disk_state.hpp"
#include "src/utils/logging.hpp"
#include "src/utils/path_parts.hpp"
#include "velun/core/commands.hpp"

namespace ludrin::watcher {
namespace {

// Keeps first-seen order. The search is linear.
void push_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void push_all(std::vector<std::string>& list, const std::vector<std::string>& values) {
  for (const auto& v : values) push_unique(list, v);
}

// Follows symbolic links; none when the path cannot be resolved, for instance because it does not
// exist.
std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether a rename or removal of a watched folder takes its files with it.
bool folder_check_applies(const WatchEvent& e) {
  // A removal reported with detail File is left out, so it costs no folder check.
  return (e.kind == Kind::Modify && e.detail == Detail::Name) ||
         (e.kind == Kind::Remove && (e.detail == Detail::Any || e.detail == Detail::Folder));
}

// The folder at `path` no longer holds its files: it is now a plain file, or it is gone
// (and not merely unreachable, like a volume that is not mounted).
bool folder_lost(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  return !disk::classify_absence(path);
}

}  // namespace

std::pair<Routes, std::set<std::string>> build_routes(const std::vector<std::string>& registered) {
  Routes routes;
  std::set<std::string> folders;
  for (const auto& path : registered) {
    auto folder = path_parts::parent(path);
    auto name = path_parts::file_name(path);
    if (path.empty() || path.front() != '/' || !folder || !name) {
      add_log("⚠️ Not a watchable file path: " + path);
      continue;
    }
    // The service may report either spelling of a folder, so both become keys. With /link pointing
    // to /data, "/link/a.txt" is filed under "/link/a.txt" and "/data/a.txt", and both lead to the
    // string as registered. An unresolvable folder falls back to itself, and `push_unique` absorbs
    // the repeat.
    const std::string resolved_folder = resolved(*folder).value_or(*folder);
    std::optional<std::string> resolved_name;
    // Fails while the file is absent; the routes by its written name still exist then, so its
    // creation is noticed.
    if (auto whole = resolved(path)) resolved_name = path_parts::file_name(*whole);
    for (const auto& f : {*folder, resolved_folder}) {
      push_unique(routes.by_file[path_parts::join(f, *name)], path);
      push_unique(routes.by_dir[f], path);
      if (resolved_name) push_unique(routes.by_file[path_parts::join(f, *resolved_name)], path);
    }
    // Only the folder as written is watched; its resolved form serves as a lookup key.
    folders.insert(*folder);
  }
  return {std::move(routes), std::move(folders)};
}

std::optional<std::string> DiskWatcher::reconcile(velun::AppHandle& app, const std::string& label,
                                                  const std::vector<std::string>& paths,
                                                  const std::vector<std::string>& open_labels) {
  // Held until return, so concurrent calls run one after another and cannot interleave their
  // claims, routes and watcher.
  auto watcher = watcher_.lock();
  if (!watcher) return kPoisonedLock;

  std::vector<std::string> registered;
  {
    auto claims = claims_.lock();
    if (!claims) return kPoisonedLock;
    // Each call also drops the claims of windows that are no longer open, whichever window it is
    // made for.
    std::erase_if(**claims, [&](const auto& entry) { return !contains(open_labels, entry.first); });
    // Replaces the window's earlier list rather than adding to it.
    if (!paths.empty() && contains(open_labels, label)) (**claims)[label] = paths;
    else (*claims)->erase(label);
    for (const auto& [owner, list] : **claims) registered.insert(registered.end(), list.begin(), list.end());
  }

  auto [built, folders] = build_routes(registered);
  {
    // Published before a new watcher starts, so its first notification already finds the new
    // routes.
    auto routes = routes_.lock();
    if (!routes) return kPoisonedLock;
    **routes = std::make_shared<const Routes>(std::move(built));
  }

  // Nothing left to watch: the watcher is destroyed and the folder set emptied to match.
  if (folders.empty()) {
    (**watcher).reset();
    auto dirs = watched_dirs_.lock();
    if (!dirs) return kPoisonedLock;
    (*dirs)->clear();
    return std::nullopt;
  }

  auto dirs = watched_dirs_.lock();
  if (!dirs) return kPoisonedLock;
  // With the same folders the new routes are enough, and the running watcher misses nothing
  // through a restart.
  if (**watcher && **dirs == folders) return std::nullopt;
  // The handler keeps `this` and the address of `app`, so both must outlive the watcher.
  auto created = factory_([this, handle = &app](const Notification& n) { handle_event(*handle, n); });
  // The previous watcher and its folder set stay in place here, while claims and routes are
  // already the new ones.
  if (!created.watcher) return created.error;
  // Folders that fail are left out, so the set differs from `folders` and the next call tries them
  // again with a new watcher.
  std::set<std::string> watching;
  for (const auto& folder : folders) {
    if (auto error = created.watcher->watch(folder)) add_log("⚠️ Could not watch " + folder + ": " + *error);
    else watching.insert(folder);
  }
  add_log("👀 Watching " + std::to_string(watching.size()) + " folder(s) for disk changes");
  **dirs = std::move(watching);
  **watcher = std::move(created.watcher);  // the old watcher stops here
  return std::nullopt;
}

void DiskWatcher::handle_event(velun::AppHandle& app, const Notification& notification) {
  if (notification.error) {
    add_log("⚠️ File watcher error: " + *notification.error);
    return;
  }
  std::shared_ptr<const Routes> routes;
  {
    // Only the pointer is copied under the lock; disk checks and the emit run without it, and a
    // concurrent `reconcile` can swap the routes while this snapshot stays valid.
    auto current = routes_.lock();
    if (!current || !**current) return;
    routes = **current;
  }
  const WatchEvent& event = notification.event;
  std::vector<std::string> changed;
  if (event.rescan) {
    // One string can sit under several keys; `push_all` reports it once.
    for (const auto& [file, strings] : routes->by_file) push_all(changed, strings);
  } else if (event.folder_back) {
    // A removed folder came back and is watched again: its files may be anything now. The
    // event says which folders came back, beside the files they hold.
    std::vector<std::string> folders;
    for (const auto& path : event.paths)
      if (auto dir = routes->by_dir.find(path); dir != routes->by_dir.end()) {
        push_all(changed, dir->second);
        push_unique(folders, path);
      }
    if (changed.empty()) return;
    // `folders` cannot be empty here, since it grows together with `changed`. Three folders log
    // the first one "(and 2 more)".
    add_log("👀 Watching again a folder that came back: " + folders.front() +
            (folders.size() > 1 ? " (and " + std::to_string(folders.size() - 1) + " more)" : ""));
    app.emit(kDiskFilesChangedEvent, velun::json{{"paths", changed}, {"rewatchedFolders", folders}});
    return;
  } else {
    // Reads and unclassified events do not count as changes.
    if (event.kind != Kind::Create && event.kind != Kind::Modify && event.kind != Kind::Remove) return;
    for (const auto& path : event.paths) {
      if (auto it = routes->by_file.find(path); it != routes->by_file.end()) push_all(changed, it->second);
      // Tested before `folder_lost`, which asks the disk, so ordinary file events skip that call.
      if (!folder_check_applies(event) || routes->by_dir.empty()) continue;
      auto dir = routes->by_dir.find(path);
      if (dir != routes->by_dir.end() && folder_lost(path)) push_all(changed, dir->second);
    }
  }
  if (changed.empty()) return;
  app.emit(kDiskFilesChangedEvent, velun::json{{"paths", changed}});
}

// A poisoned lock reads as no watcher; the three getters below likewise answer empty or null, and
// return copies.
bool DiskWatcher::has_watcher() {
  auto w = watcher_.lock();
  return w && **w != nullptr;
}

std::set<std::string> DiskWatcher::watched_dirs() {
  auto d = watched_dirs_.lock();
  return d ? **d : std::set<std::string>{};
}

std::shared_ptr<const Routes> DiskWatcher::routes() {
  auto r = routes_.lock();
  return r ? **r : nullptr;
}

std::map<std::string, std::vector<std::string>> DiskWatcher::claims() {
  auto c = claims_.lock();
  return c ? **c : std::map<std::string, std::vector<std::string>>{};
}

// An unknown name does nothing.
void DiskWatcher::poison(const std::string& lock) {
  if (lock == "watcher") watcher_.poison();
  if (lock == "claims") claims_.poison();
  if (lock == "routes") routes_.poison();
  if (lock == "dirs") watched_dirs_.poison();
}

// Built on first use; no inotify watcher is created until `reconcile` has a folder to watch.
DiskWatcher& disk_watcher() {
  static DiskWatcher watcher(create_inotify_watcher);
  return watcher;
}

std::vector<std::string> live_labels(velun::AppHandle& app) { return app.backend().window_labels(); }

void release_window_watches(velun::AppHandle& app, const std::string& label) {
  // The empty list removes the claim even if the window is still among the live labels.
  if (auto error = disk_watcher().reconcile(app, label, {}, live_labels(app)))
    add_log("⚠️ Failed to release watches for " + label + ": " + *error);
}

void stop_disk_watcher(velun::AppHandle& app) {
  // With no open labels every claim is erased, which leaves no folders and so stops the watcher.
  if (auto error = disk_watcher().reconcile(app, {}, {}, {})) add_log("⚠️ Failed to stop the disk watcher: " + *error);
}

void register_watcher_commands(velun::CommandRegistry& commands) {
  commands.sync("watch_disk_paths", [](velun::CommandContext& c) -> velun::Reply {
    const auto paths = c.arg<std::vector<std::string>>("paths");
    auto& app = c.app();
    // The label comes from the calling context, not the arguments, so a page changes its own
    // window's registration and must send its full list each time.
    if (auto error = disk_watcher().reconcile(app, c.window_label(), paths, live_labels(app)))
      return velun::Reply::error(*error);
    return nullptr;
  });
  commands.sync("unwatch_disk_paths", [](velun::CommandContext& c) -> velun::Reply {
    auto& app = c.app();
    if (auto error = disk_watcher().reconcile(app, c.window_label(), {}, live_labels(app)))
      return velun::Reply::error(*error);
    return nullptr;
  });
}

}  // namespace ludrin::watcher
