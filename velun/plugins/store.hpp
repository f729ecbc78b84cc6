// The key-value store plugin: named JSON files of keys and values in the application's
// per-user data folder, one in-memory copy per file for the whole process.
//
// A store is read once, at its first opening. Writes stay in memory until a save: explicit,
// automatic (a short while after the last set or delete) or at exit. Saving replaces the
// file atomically (temporary file, flush, rename) and owner-only, so a crash leaves either
// the old or the new content. A file that cannot be parsed is kept aside as a copy before
// the store starts empty and the next save replaces it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "velun/core/app.hpp"
#include "velun/core/json.hpp"

namespace velun::store {

class Saver;

class Store : public std::enable_shared_from_this<Store> {
 public:
  Store(std::filesystem::path path, std::shared_ptr<Saver> saver);

  const std::filesystem::path& path() const { return path_; }

  // A copy of the key's value, or nothing when the key is absent.
  std::optional<json> get(const std::string& key) const;
  bool has(const std::string& key) const;
  void set(const std::string& key, json value);
  // Removes the key; removing an absent key does nothing (still a change for the automatic save).
  void erase(const std::string& key);
  // Writes the whole object now and cancels a pending automatic save. Answers the error text,
  // or nothing on success. The in-memory content keeps its changes either way.
  std::optional<std::string> save();
  // A copy of the whole object.
  json entries() const;

 private:
  friend class Collection;
  void load();
  std::optional<std::string> save_locked();

  std::filesystem::path path_;
  std::weak_ptr<Saver> saver_;
  mutable std::mutex mutex_;
  json data_ = json::object();
  bool keep_aside_pending_ = false;  // the file on disk could not be parsed and is not copied aside yet
};

// Outcome of opening a store: the store, or the error text.
struct Opened {
  std::shared_ptr<Store> store;
  std::string error;
  explicit operator bool() const { return store != nullptr; }
  Store* operator->() const { return store.get(); }
};

// The table of open stores of one application.
class Collection {
 public:
  // `folder` answers the data folder, or nothing when it cannot be determined.
  explicit Collection(std::function<std::optional<std::filesystem::path>()> folder,
                      std::chrono::milliseconds auto_save_delay = std::chrono::milliseconds(100));
  ~Collection();
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  Opened open(const std::string& file_name);
  // Saves every store opened so far; failures are ignored.
  void save_all();

 private:
  std::function<std::optional<std::filesystem::path>()> folder_;
  std::shared_ptr<Saver> saver_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<Store>> stores_;
};

// The plugin "store". Its settings may give "autoSaveDelayMs"; the default is 100.
class StorePlugin : public Plugin {
 public:
  // Without a folder function the data folder is $XDG_DATA_HOME (or ~/.local/share) joined
  // with the application identifier.
  explicit StorePlugin(std::function<std::optional<std::filesystem::path>()> folder = {});
  ~StorePlugin() override;
  std::string name() const override { return "store"; }
  void initialize(AppHandle& app, const json& settings) override;
  void on_run_event(AppHandle& app, const RunEvent& event) override;

 private:
  std::function<std::optional<std::filesystem::path>()> folder_;
  std::shared_ptr<Collection> collection_;
};

// The stores of an application, as commands reach them.
struct StoreState {
  std::shared_ptr<Collection> collection;
};

// Opens a store of the application; fails when the plugin is missing or the folder is unknown.
Opened open(AppHandle& app, const std::string& file_name);

// Replaces `path` with `content` atomically: a temporary file in the same folder with `mode`,
// written, flushed to disk and renamed over the target. Answers the error text, or nothing.
// `before_rename` is a test hook run between the flush and the rename.
std::optional<std::string> write_atomically(const std::filesystem::path& path, const std::string& content,
                                            unsigned mode = 0600,
                                            const std::function<void()>& before_rename = {});

// Test hook: called by every store save between the flush and the rename.
void set_before_rename_hook(std::function<void()> hook);

}  // namespace velun::store
