/*
 * Merges the old workspace folder into the app data folder. `copy_entries` walks one folder and
 * `copy_dir_recursive` creates the target of a subfolder, each calling the other down the tree.
 * The first failure text ends the walk at every level, and the old folder is removed only when
 * none came back.
 */
#include "src/commands/backend/migration.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "src/utils/logging.hpp"
#include "src/utils/os_error.hpp"

namespace ludrin::backend {
namespace fs = std::filesystem;
namespace {

// Copies each entry of `source` onto `destination` in listing order; the first failure wins.
std::string copy_entries(const fs::path& source, const fs::path& destination) {
  DIR* dir = ::opendir(source.c_str());
  if (!dir) return os_error_text(errno);
  std::string failure;
  for (;;) {
    // `readdir` answers null both at the end and on an error, and sets errno only for the error. A
    // value left by an earlier call would look like a failed listing.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) failure = os_error_text(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const fs::path from = source / entry->d_name;
    const fs::path to = destination / entry->d_name;
    struct stat st{};
    // Examines a link itself, so links fall through to the skipped kinds instead of being
    // followed.
    if (::lstat(from.c_str(), &st) != 0) {
      failure = os_error_text(errno);
      break;
    }
    if (S_ISREG(st.st_mode)) {
      std::error_code ec;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        failure = os_error_text(ec.value());
        break;
      }
    } else if (S_ISDIR(st.st_mode)) {
      failure = copy_dir_recursive(from, to);
      if (!failure.empty()) break;
    }
    // symbolic links, sockets, devices: skipped
  }
  ::closedir(dir);
  return failure;
}

}  // namespace

std::string copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return os_error_text(ec.value());
  return copy_entries(source, destination);
}

void migrate_legacy_workspace(const fs::path& app_data) {
  const fs::path legacy = app_data / "workspace";
  struct stat st{};
  if (::stat(legacy.c_str(), &st) != 0) return;
  add_log("📦 Migrating legacy workspace from " + legacy.string());
  // After a failure the old folder stays, and the next launch copies it again over what was
  // already copied.
  if (std::string failure = copy_entries(legacy, app_data); !failure.empty()) {
    add_log("⚠️ Failed to migrate legacy workspace: " + failure);
    return;
  }
  std::error_code ec;
  fs::remove_all(legacy, ec);
  if (ec) add_log("⚠️ Failed to remove legacy workspace: " + os_error_text(ec.value()));
  else add_log("✅ Removed legacy workspace directory after migration");
}

}  // namespace ludrin::backend
