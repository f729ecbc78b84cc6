#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "src/commands/watcher/inotify_events.hpp"
#include "src/utils/path_parts.hpp"
#include "velun/core/system_error.hpp"

namespace ludrin::watcher {
namespace {

// How long the reader lets a burst of changes settle before it reads them together, so one
// save or one removal of a folder reaches the handler as one notification per kind.
constexpr int kSettleMs = 100;

void push_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void push_unique_all(std::vector<std::string>& list, const std::vector<std::string>& values) {
  for (const auto& v : values) push_unique(list, v);
}

// Which coalesced notification a raw event joins.
int group_of(const WatchEvent& e) {
  switch (e.kind) {
    case Kind::Modify:
      return e.detail == Detail::Name ? 2 : 1;
    case Kind::Remove:
      return 3;
    default:
      return 4 + static_cast<int>(e.kind);
  }
}

class InotifyWatcher final : public FolderWatcher {
 public:
  InotifyWatcher(int fd, int stop, NotificationHandler handler) : fd_(fd), stop_(stop), handler_(std::move(handler)) {
    thread_ = std::thread([this] { run(); });
  }
  ~InotifyWatcher() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(fd_);
    ::close(stop_);
  }

  std::optional<std::string> watch(const std::string& folder) override {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), inotify_watch_mask());
    if (wd < 0) return velun::os_error_text(errno);
    std::lock_guard lock(mutex_);
    // Two spellings of one folder share a watch; events are reported under each of them.
    push_unique(folders_[wd], folder);
    return std::nullopt;
  }

 private:
  bool stopped(int timeout_ms) {
    pollfd p{stop_, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler_(Notification{velun::os_error_text(errno), {}});
        return;
      }
      if (fds[1].revents) return;
      if (stopped(kSettleMs)) return;
      std::vector<std::string> back;
      auto burst = read_burst(back);
      for (const auto& event : coalesce_events(burst)) handler_(Notification{std::nullopt, event});
      if (!back.empty()) handler_(Notification{std::nullopt, WatchEvent{Kind::Create, Detail::Folder, back, false, true}});
    }
  }

  // Folders whose watch ended (the folder was removed or moved away) wait for a folder of their
  // path to come back: their nearest existing ancestor is watched for it (a guard watch). The
  // folders that are watched again land in `back`. Called with the mutex held.
  void await_return(const std::string& folder, std::vector<std::string>& back) {
    for (std::optional<std::string> at = folder; at; at = path_parts::parent(*at)) {
      const int wd = ::inotify_add_watch(fd_, at->c_str(), inotify_watch_mask());
      if (wd < 0) continue;
      if (*at == folder) {
        push_unique(folders_[wd], folder);
        push_unique(back, folder);
        return;
      }
      guards_[wd].push_back(folder);
      // The folder may have come back while the guard was set up.
      const int again = ::inotify_add_watch(fd_, folder.c_str(), inotify_watch_mask());
      if (again >= 0) {
        std::erase(guards_[wd], folder);
        drop_guard_if_unused(wd);
        push_unique(folders_[again], folder);
        push_unique(back, folder);
      }
      return;
    }
  }

  void drop_guard_if_unused(int wd) {
    auto it = guards_.find(wd);
    if (it == guards_.end() || !it->second.empty()) return;
    guards_.erase(it);
    if (!folders_.contains(wd)) ::inotify_rm_watch(fd_, wd);
  }

  // A guard saw something appear: every folder waiting on it tries again (or moves its guard
  // one level down, when only a part of its path came back).
  void retry_guard(int wd, std::vector<std::string>& back) {
    auto it = guards_.find(wd);
    if (it == guards_.end()) return;
    auto waiting = std::move(it->second);
    it->second.clear();
    drop_guard_if_unused(wd);
    for (const auto& folder : waiting) await_return(folder, back);
  }

  std::vector<WatchEvent> read_burst(std::vector<std::string>& back) {
    std::vector<WatchEvent> burst;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at < n;) {
        const auto* raw = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + raw->len);
        if (raw->mask & IN_IGNORED) {
          // The kernel ended a watch: its folder is gone, or a guard's ancestor is.
          auto lost = folders_.extract(raw->wd);
          auto guarded = guards_.extract(raw->wd);
          if (!lost.empty())
            for (const auto& folder : lost.mapped()) await_return(folder, back);
          if (!guarded.empty())
            for (const auto& folder : guarded.mapped()) await_return(folder, back);
          continue;
        }
        // A watched folder moved elsewhere: its watch would follow it there. It ends here and
        // the path waits for a folder to come back like a removed one.
        if ((raw->mask & IN_MOVE_SELF) && folders_.contains(raw->wd)) ::inotify_rm_watch(fd_, raw->wd);
        if ((raw->mask & (IN_CREATE | IN_MOVED_TO)) && (raw->mask & IN_ISDIR) && guards_.contains(raw->wd))
          retry_guard(raw->wd, back);
        auto event = classify_inotify_mask(raw->mask);
        if (!event) continue;
        if (!event->rescan) {
          auto it = folders_.find(raw->wd);
          if (it == folders_.end()) continue;
          const std::string name = raw->len > 0 ? std::string(raw->name) : std::string();
          for (const auto& folder : it->second) event->paths.push_back(name.empty() ? folder : path_parts::join(folder, name));
        }
        burst.push_back(std::move(*event));
      }
    }
    return burst;
  }

  int fd_;
  int stop_;
  NotificationHandler handler_;
  std::mutex mutex_;
  std::map<int, std::vector<std::string>> folders_;  // watch descriptor -> folder spellings
  std::map<int, std::vector<std::string>> guards_;   // guard watch descriptor -> folders awaited under it
  std::thread thread_;
};

}  // namespace

std::uint32_t inotify_watch_mask() {
  return IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

std::optional<WatchEvent> classify_inotify_mask(std::uint32_t mask) {
  WatchEvent e;
  if (mask & IN_Q_OVERFLOW) {
    e.kind = Kind::Other;
    e.rescan = true;
  } else if (mask & IN_IGNORED) {
    return std::nullopt;
  } else if (mask & IN_CREATE) {
    e.kind = Kind::Create;
  } else if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
    e = {Kind::Modify, Detail::Data, {}, false};
  } else if (mask & IN_ATTRIB) {
    e = {Kind::Modify, Detail::Metadata, {}, false};
  } else if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) {
    e = {Kind::Modify, Detail::Name, {}, false};
  } else if (mask & IN_DELETE) {
    e = {Kind::Remove, (mask & IN_ISDIR) ? Detail::Folder : Detail::File, {}, false};
  } else if (mask & (IN_DELETE_SELF | IN_UNMOUNT)) {
    e = {Kind::Remove, Detail::Folder, {}, false};
  } else {
    e.kind = Kind::Other;
  }
  return e;
}

std::vector<WatchEvent> coalesce_events(const std::vector<WatchEvent>& burst) {
  for (const auto& e : burst)
    if (e.rescan) return {e};
  std::vector<WatchEvent> out;
  std::vector<int> groups;
  std::vector<std::string> created;
  for (const auto& e : burst) {
    if (e.kind == Kind::Create) push_unique_all(created, e.paths);
    // A file created and written in one burst is reported once, by its creation.
    const bool written_new = e.kind == Kind::Modify && e.detail != Detail::Name &&
                             std::all_of(e.paths.begin(), e.paths.end(), [&](const std::string& p) {
                               return std::find(created.begin(), created.end(), p) != created.end();
                             });
    if (written_new) continue;
    const int group = group_of(e);
    auto it = std::find(groups.begin(), groups.end(), group);
    if (it == groups.end()) {
      groups.push_back(group);
      out.push_back({e.kind, e.detail, {}, false});
      it = groups.end() - 1;
    }
    auto& target = out[static_cast<std::size_t>(it - groups.begin())];
    if (target.detail != e.detail) target.detail = Detail::Any;
    push_unique_all(target.paths, e.paths);
  }
  return out;
}

CreatedWatcher create_inotify_watcher(NotificationHandler handler) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return {nullptr, velun::os_error_text(errno)};
  const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    const int error = errno;
    ::close(fd);
    return {nullptr, velun::os_error_text(error)};
  }
  return {std::make_unique<InotifyWatcher>(fd, stop, std::move(handler)), {}};
}

}  // namespace ludrin::watcher
