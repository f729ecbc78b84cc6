/*
 * Keeps JSON objects in memory and writes a whole object to its file, on request or from a
 * background thread once changes have settled. Setting or erasing a key changes memory under the
 * store's lock and then pushes back that store's deadline in the saver; a save drops the deadline
 * first and writes through a temporary file. The collection hands out one shared store per path
 * and must save before letting go of the saver, which drops pending work when it stops.
 */
#include "velun/plugins/store.hpp"

#include "velun/core/system_error.hpp"
#include "velun/core/fd.hpp"
#include "velun/core/message.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace velun::store {
namespace fs = std::filesystem;
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

std::optional<std::string> write_atomically(const fs::path& path, const std::string& content, unsigned mode,
                                            const std::function<void()>& before_rename) {
  // A bare name such as "a.json" has no parent, so the temporary file becomes "./.a.json.XXXXXX".
  // It must share the target's folder, because rename cannot cross file systems.
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkstemp overwrites the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return "failed to create a temporary file in " + dir.string() + ": " + os_error_text(errno);
  auto fail = [&](const std::string& what) -> std::optional<std::string> {
    // Saved first, because close and unlink may overwrite errno.
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(name.data());
    return what + " " + path.string() + ": " + os_error_text(err);
  };
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("failed to set the permissions of");
  if (!write_all(fd, content)) return fail("failed to write");
  if (::fsync(fd) != 0) return fail("failed to flush");
  int closed = ::close(fd);
  // The descriptor is gone even when close reports an error, so fail() must not close it again.
  fd = -1;
  if (closed != 0) return fail("failed to write");
  if (before_rename) before_rename();
  if (::rename(name.data(), path.c_str()) != 0) return fail("failed to replace");
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new content is already in place, so a folder that cannot be opened or flushed
  // does not fail the save.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

void set_before_rename_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex());
  before_rename_hook() = std::move(hook);
}

// One thread per collection runs the automatic saves: each store is saved once its
// last change is `delay` old.
class Saver {
 public:
  explicit Saver(std::chrono::milliseconds delay) : delay_(delay), thread_([this] { loop(); }) {}
  ~Saver() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void touch(const std::shared_ptr<Store>& store) {
    {
      std::lock_guard lock(mutex_);
      // Replaces any earlier deadline, so a burst of changes leads to one save: with a delay of
      // 100 ms, changes at 0 and 60 ms are saved at 160 ms.
      due_[store.get()] = {store, std::chrono::steady_clock::now() + delay_};
    }
    cv_.notify_all();
  }
  void cancel(const Store* store) {
    std::lock_guard lock(mutex_);
    due_.erase(store);
  }

 private:
  struct Pending {
    std::weak_ptr<Store> store;
    std::chrono::steady_clock::time_point at;
  };
  void loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (due_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto next = due_.begin()->second.at;
      for (const auto& [_, p] : due_) next = std::min(next, p.at);
      // Woken early by a touch or by shutdown, start over, since the earliest deadline or
      // stopping_ may have changed.
      if (cv_.wait_until(lock, next) != std::cv_status::timeout && std::chrono::steady_clock::now() < next) continue;
      std::vector<std::shared_ptr<Store>> ready;
      auto now = std::chrono::steady_clock::now();
      for (auto it = due_.begin(); it != due_.end();) {
        if (it->second.at <= now) {
          // A store that no longer exists is skipped; the others are held by shared_ptr so they
          // outlive the unlocked saves below.
          if (auto s = it->second.store.lock()) ready.push_back(std::move(s));
          it = due_.erase(it);
        } else {
          ++it;
        }
      }
      // save() calls cancel(), which takes this same mutex, so holding it here would deadlock.
      lock.unlock();
      for (auto& s : ready) (void)s->save();  // a failed automatic save is retried by the next save
      lock.lock();
    }
  }

  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<const Store*, Pending> due_;
  // Declared last so that the mutex, condition variable and map exist before loop() starts using
  // them.
  std::thread thread_;
};

Store::Store(fs::path path, std::shared_ptr<Saver> saver) : path_(std::move(path)), saver_(saver) {}

std::optional<json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

json Store::entries() const {
  std::lock_guard lock(mutex_);
  return data_;
}

void Store::set(const std::string& key, json value) {
  {
    std::lock_guard lock(mutex_);
    data_[key] = std::move(value);
  }
  // Needs the store to be owned by a shared_ptr. With the saver gone, the change stays in memory
  // until an explicit save.
  if (auto saver = saver_.lock()) saver->touch(shared_from_this());
}

void Store::erase(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    data_.erase(key);
  }
  if (auto saver = saver_.lock()) saver->touch(shared_from_this());
}

std::optional<std::string> Store::save() {
  // Dropped before the content is read: a change made after this point sets a new deadline,
  // whereas cancelling after the write could erase the deadline of a change the file lacks.
  if (auto saver = saver_.lock()) saver->cancel(this);
  std::lock_guard lock(mutex_);
  return save_locked();
}

// The caller holds mutex_, so readers and writers of this store wait until the disk write is done.
std::optional<std::string> Store::save_locked() {
  if (int err = create_private_dirs(path_.parent_path()); err != 0)
    return "failed to create folder " + path_.parent_path().string() + ": " + os_error_text(err);
  if (keep_aside_pending_) {
    // Never replace a file we could not read without keeping a copy of it first.
    std::error_code ec;
    if (fs::exists(path_, ec) && !keep_unreadable_copy(path_))
      return "could not keep the unreadable " + path_.string() + " aside; not replacing it";
    keep_aside_pending_ = false;
  }
  // Copied out so that the hook's mutex is free while the hook runs; the store's own lock is still
  // held, so a hook must not call back into the same store.
  std::function<void()> hook;
  {
    std::lock_guard h(hook_mutex());
    hook = before_rename_hook();
  }
  // Invalid UTF-8 in a string is written as the replacement character instead of making dump
  // throw.
  return write_atomically(path_, data_.dump(2, ' ', false, json::error_handler_t::replace) + "\n", 0600, hook);
}

void Store::load() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  int err = 0;
  auto content = read_file(path_, err);
  // Unreadable content, broken JSON and valid JSON that is not an object, such as [1, 2], all end
  // in the branch that starts empty.
  json parsed = content ? parse_json_limited(*content).value_or(json()) : json();
  if (content && parsed.is_object()) {
    data_ = std::move(parsed);
    return;
  }
  // Present but unusable: start empty, keep the old bytes as a copy before the first save replaces them.
  keep_aside_pending_ = !keep_unreadable_copy(path_);
}

Collection::Collection(std::function<std::optional<fs::path>()> folder, std::chrono::milliseconds delay)
    : folder_(std::move(folder)), saver_(std::make_shared<Saver>(delay)) {}

Collection::~Collection() {
  save_all();
  saver_.reset();
}

Opened Collection::open(const std::string& file_name) {
  std::optional<fs::path> folder = folder_ ? folder_() : std::nullopt;
  if (!folder || folder->empty()) return {nullptr, "the application data folder could not be determined"};
  fs::path path = *folder / file_name;
  // Held through load(), so two threads opening the same file get one store and neither sees it
  // half loaded.
  std::lock_guard lock(mutex_);
  if (auto it = stores_.find(path); it != stores_.end()) return {it->second, {}};
  auto store = std::make_shared<Store>(path, saver_);
  store->load();
  stores_.emplace(path, store);
  return {store, {}};
}

void Collection::save_all() {
  std::vector<std::shared_ptr<Store>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [_, s] : stores_) all.push_back(s);
  }
  for (auto& s : all) (void)s->save();
}

namespace {
std::optional<fs::path> default_folder(const std::string& identifier) {
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    base = fs::path(home) / ".local" / "share";
  }
  if (identifier.empty()) return std::nullopt;
  return base / identifier;
}
}  // namespace

StorePlugin::StorePlugin(std::function<std::optional<fs::path>()> folder) : folder_(std::move(folder)) {}

StorePlugin::~StorePlugin() {
  // The collection may outlive the plugin through the StoreState handed to the application, so its
  // own destructor cannot be relied on to save now.
  if (collection_) collection_->save_all();
}

void StorePlugin::initialize(AppHandle& app, const json& settings) {
  auto folder = folder_;
  if (!folder) folder = [identifier = app.info().identifier] { return default_folder(identifier); };
  std::chrono::milliseconds delay(100);
  // Negative, fractional or non-numeric values keep 100 ms.
  if (settings.is_object() && settings.contains("autoSaveDelayMs") && settings["autoSaveDelayMs"].is_number_unsigned())
    delay = std::chrono::milliseconds(settings["autoSaveDelayMs"].get<std::uint64_t>());
  collection_ = std::make_shared<Collection>(std::move(folder), delay);
  app.manage<StoreState>(StoreState{collection_});
}

void StorePlugin::on_run_event(AppHandle&, const RunEvent& event) {
  if (event.kind == RunEvent::Kind::ExitRequested && collection_) collection_->save_all();
}

Opened open(AppHandle& app, const std::string& file_name) {
  auto* state = app.try_state<StoreState>();
  if (state == nullptr || !state->collection) return {nullptr, "the store plugin is not registered"};
  return state->collection->open(file_name);
}

}  // namespace velun::store
