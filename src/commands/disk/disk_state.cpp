/*
 * Tells whether a path is present, gone or unavailable from one stat call and, if that reports
 * ENOENT, from a climb through its parent folders. The climb stops at the nearest ancestor that
 * exists: a mount root there means the volume is missing, another folder means the file is gone.
 * The list of mount roots is shared by the process behind a mutex and handed out as copies.
 */
#include "src/commands/disk/disk_state.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "src/utils/path_parts.hpp"
#include "velun/core/commands.hpp"

namespace ludrin::disk {
namespace {

struct MountRoots {
  std::mutex mutex;
  std::vector<std::string> roots;  // empty: the defaults
};

MountRoots& MOUNT_ROOTS() {
  static MountRoots roots;
  return roots;
}

// A non-empty USER wins over the password database. When both give nothing the result is empty,
// and default_mount_roots leaves out the two per-user folders.
std::string user_name() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
  return {};
}

bool is_mount_root(const std::string& folder) {
  for (const auto& root : mount_roots())
    if (path_parts::same_components(folder, root)) return true;
  return false;
}

// Milliseconds since the epoch with the sub-millisecond part dropped; 0 before the epoch.
std::uint64_t modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  // For example 12 s and 345678900 ns give 12000 + 345 = 12345.
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000u;
}

velun::ordered_json unavailable(const char* reason) {
  velun::ordered_json out;
  out["availability"] = "unavailable";
  out["reason"] = reason;
  return out;
}

}  // namespace

std::vector<std::string> default_mount_roots() {
  std::vector<std::string> roots{"/media", "/mnt"};
  if (auto user = user_name(); !user.empty()) {
    roots.push_back("/media/" + user);
    roots.push_back("/run/media/" + user);
  }
  return roots;
}

void set_mount_roots(std::vector<std::string> roots) {
  auto& r = MOUNT_ROOTS();
  std::lock_guard lock(r.mutex);
  r.roots = std::move(roots);
}

std::vector<std::string> mount_roots() {
  auto& r = MOUNT_ROOTS();
  std::lock_guard lock(r.mutex);
  // The defaults are worked out again on each call while no list is set. default_mount_roots takes
  // no lock, so calling it with the mutex held cannot deadlock.
  return r.roots.empty() ? default_mount_roots() : r.roots;
}

// With /media/u/stick/a.pdf and no "stick" folder, the climb reaches /media/u, a default root for
// user u, and answers true. With /home/u/docs/a.pdf and "docs" still there, it stops at "docs" and
// answers false.
bool classify_absence(const std::string& path) {
  auto ancestor = path_parts::parent(path);
  while (ancestor) {
    if (!ancestor->empty()) {  // the empty folder of "a.pdf" tells nothing
      struct stat st{};
      if (::stat(ancestor->c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return true;
        return is_mount_root(*ancestor);
      }
      // Only ENOENT justifies climbing further. After another error, such as a refused permission,
      // nothing proves the file was deleted, so it counts as unavailable.
      if (errno != ENOENT) return true;
    }
    ancestor = path_parts::parent(*ancestor);
  }
  return true;
}

const char* unavailable_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission";
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ESTALE:
      return "offline";
    default:
      return "unknown";
  }
}

velun::ordered_json file_disk_state(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return unavailable("unknown");
    velun::ordered_json out;
    out["availability"] = "present";
    out["size"] = static_cast<std::uint64_t>(st.st_size);
    out["modifiedMs"] = modified_ms(st);
    return out;
  }
  // Saved at once, because later calls may overwrite errno.
  const int error = errno;
  if (error != ENOENT) return unavailable(unavailable_reason(error));
  if (!classify_absence(path)) return velun::ordered_json{{"availability", "gone"}};
  // Unavailable: a parent the user may not enter says "permission", everything else "offline".
  const std::string probe = path_parts::parent(path).value_or(path);
  struct stat parent_st{};
  if (::stat(probe.c_str(), &parent_st) != 0 && (errno == EACCES || errno == EPERM)) return unavailable("permission");
  return unavailable("offline");
}

void register_disk_state_commands(velun::CommandRegistry& commands) {
  commands.sync("file_disk_state", [](velun::CommandContext& c) -> velun::Reply {
    return file_disk_state(c.arg<std::string>("path"));
  });
}

}  // namespace ludrin::disk
