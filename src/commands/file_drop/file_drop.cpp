/*
 * Keeps the paths of the latest drop and matches them to the files a page describes. A
 * DropRecorder turns drag events into a snapshot through replace_snapshot, and take_and_match
 * later consumes it for the page. A mutex guards the snapshot because recording and matching may
 * run on different threads. The platform's capture installer is held apart under its own mutex and
 * must be set before install_drag_capture can have an effect.
 */
#include "src/commands/file_drop/file_drop.hpp"

#include <sys/stat.h>

#include <mutex>

#include "src/utils/path_parts.hpp"
#include "velun/core/app.hpp"
#include "velun/core/commands.hpp"
#include "src/utils/diag_log.hpp"
#include "velun/core/url.hpp"

namespace ludrin::file_drop {
namespace {

struct Snapshot {
  std::mutex mutex;
  std::vector<std::string> paths;
};

Snapshot& DRAG_SNAPSHOT() {
  static Snapshot snapshot;
  return snapshot;
}

struct Installer {
  std::mutex mutex;
  CaptureInstaller install;
};

Installer& INSTALLER() {
  static Installer installer;
  return installer;
}

// The name is compared first, so paths with another name cost no stat call. Times agree by whole
// seconds: a page value of 5999 ms gives 5 and fits a file whose tv_sec is 5. Negative times are
// refused because the unsigned cast would turn them into huge numbers.
bool matches(const DroppedFile& file, const std::string& path) {
  if (path_parts::file_name(path) != std::optional<std::string>(file.name)) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtim.tv_sec < 0) return false;
  return static_cast<std::uint64_t>(st.st_size) == file.size &&
         static_cast<std::uint64_t>(st.st_mtim.tv_sec) == file.last_modified / 1000;
}

}  // namespace

std::vector<std::optional<std::string>> matching_paths(const std::vector<DroppedFile>& files,
                                                       const std::vector<std::string>& captured) {
  std::vector<std::optional<std::string>> out;
  out.reserve(files.size());
  for (const auto& file : files) {
    std::optional<std::string> found;
    int count = 0;
    for (const auto& path : captured) {
      if (!matches(file, path)) continue;
      // A second fit settles that the file is ambiguous, so the search stops. Two equal copies
      // from different folders leave count at 2 and yield no path rather than a guess.
      if (++count == 2) break;
      found = path;
    }
    out.push_back(count == 1 ? found : std::nullopt);
  }
  return out;
}

void replace_snapshot(std::vector<std::string> paths) {
  auto& s = DRAG_SNAPSHOT();
  std::lock_guard lock(s.mutex);
  s.paths = std::move(paths);
}

std::vector<std::string> peek_snapshot() {
  auto& s = DRAG_SNAPSHOT();
  std::lock_guard lock(s.mutex);
  return s.paths;
}

std::vector<std::optional<std::string>> take_and_match(const std::vector<DroppedFile>& files) {
  auto& s = DRAG_SNAPSHOT();
  std::lock_guard lock(s.mutex);
  // The snapshot is emptied even when nothing matches, so one drop answers one call and a repeated
  // call gets no paths.
  const auto captured = std::exchange(s.paths, {});
  return matching_paths(files, captured);
}

void DropRecorder::data_received(std::uintptr_t drag, bool is_uri_list, std::string_view data) {
  if (!is_uri_list) return;
  auto paths = velun::file_paths_from_uri_list(data);
  // If drag 7 was dropped before its list came, awaited_drag_ is 7 and the list goes straight to
  // the snapshot. Otherwise the list is held as pending, replacing an earlier one, until
  // dropped(7) publishes it.
  if (drag == awaited_drag_) {
    awaited_drag_ = 0;
    replace_snapshot(std::move(paths));
    return;
  }
  pending_drag_ = drag;
  pending_paths_ = std::move(paths);
}

void DropRecorder::dropped(std::uintptr_t drag, bool offers_uri_list) {
  if (drag == pending_drag_) {
    replace_snapshot(std::exchange(pending_paths_, {}));
  } else {
    // Emptied at once, so paths of an earlier drop cannot be matched to this one while its list is
    // still on the way or if none comes.
    replace_snapshot({});
    if (offers_uri_list) awaited_drag_ = drag;  // its list comes after the drop
    pending_paths_.clear();
  }
  // A pending list serves one drop only; a later drag has to deliver its own.
  pending_drag_ = 0;
}

void set_capture_installer(CaptureInstaller installer) {
  auto& i = INSTALLER();
  std::lock_guard lock(i.mutex);
  i.install = std::move(installer);
}

void register_file_drop_commands(velun::CommandRegistry& commands) {
  commands.sync("install_drag_capture", [](velun::CommandContext& c) -> velun::Reply {
    CaptureInstaller install;
    {
      auto& i = INSTALLER();
      std::lock_guard lock(i.mutex);
      // Copied out so that the lock is released before the installer is queued and run.
      install = i.install;
    }
    if (!install) {
      diag::warn("Could not install drag-path capture: no drag capture on this platform");
      return nullptr;
    }
    auto& backend = c.app().backend();
    const std::string label = c.window_label();
    // Queued, not awaited: the capture is in place before the next drop can reach the view.
    backend.post_to_main([&backend, label, install] { install(backend.native_webview(label)); });
    return nullptr;
  });
  commands.sync("resolve_dropped_file_paths", [](velun::CommandContext& c) -> velun::Reply {
    const auto files = c.arg<std::vector<DroppedFile>>("files");  // malformed: nothing is taken
    velun::json out = velun::json::array();
    // One entry per described file, in the same order, with null where no single path fits. The
    // page can therefore pair results with files by position.
    for (const auto& match : take_and_match(files)) out.push_back(match ? velun::json(*match) : velun::json(nullptr));
    return out;
  });
}

}  // namespace ludrin::file_drop

namespace velun::detail {
namespace {

// Signed storage is accepted if the value is not negative. So 5 passes, -5 is reported as an
// invalid value, and 1.5 or "5" as an invalid type.
std::optional<std::uint64_t> whole_number(const json& v, const char* field, std::string& reason) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) return v.get<std::uint64_t>();
  if (v.is_number_integer()) reason = "invalid value: " + describe_json_value(v) + ", expected u64 for `" + field + "`";
  else reason = invalid_type(v, "u64") + " for `" + field + "`";
  return std::nullopt;
}

}  // namespace

// Takes either an array in the order name, size, lastModified or an object with those keys;
// further object keys are ignored. The three pointers refer into `v`, and the result copies what
// they point to.
std::optional<ludrin::file_drop::DroppedFile> ArgConvert<ludrin::file_drop::DroppedFile>::from(const json& v,
                                                                                                std::string& reason) {
  const json *name = nullptr, *size = nullptr, *modified = nullptr;
  if (v.is_array()) {
    if (v.size() != 3) {
      reason = "invalid length " + std::to_string(v.size()) + ", expected struct DroppedFile with 3 elements";
      return std::nullopt;
    }
    name = &v[0], size = &v[1], modified = &v[2];
  } else if (v.is_object()) {
    // All keys are checked before the lookups below, since a const object cannot create a missing
    // entry.
    for (const char* field : {"name", "size", "lastModified"}) {
      if (!v.contains(field)) {
        reason = std::string("missing field `") + field + "`";
        return std::nullopt;
      }
    }
    name = &v["name"], size = &v["size"], modified = &v["lastModified"];
  } else {
    reason = invalid_type(v, "struct DroppedFile");
    return std::nullopt;
  }
  if (!name->is_string()) {
    reason = invalid_type(*name, "a string") + " for `name`";
    return std::nullopt;
  }
  auto bytes = whole_number(*size, "size", reason);
  if (!bytes) return std::nullopt;
  auto ms = whole_number(*modified, "lastModified", reason);
  if (!ms) return std::nullopt;
  return ludrin::file_drop::DroppedFile{name->get<std::string>(), *bytes, *ms};
}

}  // namespace velun::detail
