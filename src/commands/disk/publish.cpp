#include "src/commands/disk/publish.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "src/utils/path_parts.hpp"
#include "velun/core/commands.hpp"
#include "velun/core/system_error.hpp"

namespace ludrin::disk {
namespace {

// The canonical absolute folder, or the errno of the failed resolution.
struct Canonical {
  std::string path;
  int error = 0;
};

Canonical canonical_folder(const std::string& folder) {
  char buffer[PATH_MAX];
  if (::realpath(folder.c_str(), buffer) == nullptr) return {{}, errno};
  return {buffer, 0};
}

int errno_of(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

PublishCalls PublishCalls::system() {
  PublishCalls calls;
  calls.rename_noreplace = [](const std::string& from, const std::string& to) {
    return errno_of(static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)));
  };
  calls.link = [](const std::string& from, const std::string& to) { return errno_of(::link(from.c_str(), to.c_str())); };
  calls.unlink = [](const std::string& path) { return errno_of(::unlink(path.c_str())); };
  return calls;
}

int Publisher::move_without_replacing(const std::string& from, const std::string& to) {
  if (!no_exclusive_rename_.load()) {
    const int error = calls_.rename_noreplace(from, to);
    if (error != ENOSYS && error != EINVAL) return error;
    if (error == ENOSYS) no_exclusive_rename_.store(true);
  }
  // Without an exclusive rename: a second name for the file (which fails when `to` exists),
  // then the staging name goes. Failing to remove it leaves a harmless extra name.
  if (const int error = calls_.link(from, to)) return error;
  calls_.unlink(from);
  return 0;
}

std::optional<std::string> Publisher::publish(const std::string& temporary, const std::string& path) {
  const auto staging_folder = path_parts::parent(temporary);
  if (!staging_folder) return kInvalidStagingFile;
  const auto staging_canonical = canonical_folder(*staging_folder);
  if (staging_canonical.error) return velun::os_error_text(staging_canonical.error);
  const auto target_folder = path_parts::parent(path);
  if (!target_folder) return kInvalidStagingFile;
  const auto target_canonical = canonical_folder(*target_folder);
  if (target_canonical.error) return velun::os_error_text(target_canonical.error);
  if (staging_canonical.path != target_canonical.path) return kInvalidStagingFile;
  if (path_parts::extension(temporary) != std::optional<std::string>("tmp")) return kInvalidStagingFile;

  struct stat st{};
  if (::lstat(temporary.c_str(), &st) != 0) return velun::os_error_text(errno);
  if (!S_ISREG(st.st_mode)) return kInvalidStagingFile;

  std::string from = temporary;
  if (from.front() != '/') {
    std::error_code ec;
    from = (std::filesystem::current_path(ec) / temporary).string();
  }
  // A failed move leaves the staging file in place: whatever stopped it (a file already at
  // `path` above all), the staged result stays on disk for the caller to retry or recover.
  if (const int error = move_without_replacing(from, path)) return velun::os_error_text(error);
  return std::nullopt;
}

void register_publish_commands(velun::CommandRegistry& commands) {
  commands.sync("publish_processing_file", [](velun::CommandContext& c) -> velun::Reply {
    static Publisher publisher;
    const auto temporary = c.arg<std::string>("temporary");
    const auto path = c.arg<std::string>("path");
    if (auto error = publisher.publish(temporary, path)) return velun::Reply::error(*error);
    return nullptr;
  });
}

}  // namespace ludrin::disk
