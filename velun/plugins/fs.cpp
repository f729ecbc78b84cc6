#include "velun/plugins/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velun/core/buffer.hpp"
#include "velun/core/system_error.hpp"

namespace velun::plugins {

Reply read_whole_file(const std::string& path, std::uint64_t limit) {
  // Non-blocking open: a FIFO must not hold a worker until someone writes to it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  auto refuse = [&](const std::string& reason) {
    return Reply::error("failed to open file at path: " + path + " with error: " + reason);
  };
  auto fail = [&](int err) { return refuse(os_error_text(err)); };
  if (fd < 0) return fail(errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return refuse("file is larger than " + std::to_string(limit) + " bytes");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Bytes data = large_buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
  std::size_t used = 0;
  for (;;) {
    ssize_t n;
    if (used < data.size()) {
      n = ::read(fd, data.data() + used, data.size() - used);
      if (n > 0) used += static_cast<std::size_t>(n);
    } else {
      // Past the reported size: only a file that grows (or reports none) has more. Probing
      // with a small buffer keeps the usual case free of a reallocation.
      std::uint8_t probe[64 * 1024];
      n = ::read(fd, probe, sizeof probe);
      if (n > 0) data.insert(data.end(), probe, probe + n), used += static_cast<std::size_t>(n);
      if (used > limit) {
        ::close(fd);
        return refuse("file is larger than " + std::to_string(limit) + " bytes");
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
  }
  ::close(fd);
  data.resize(used);
  return Reply::bytes(std::move(data));
}

namespace {

// A refusal when the path lies outside the scope the access gate granted (when one did).
std::optional<Reply> path_refusal(const CommandContext& c, const std::string& path) {
  if (c.scope() && !c.scope()->permits_path(path)) return Reply::error("forbidden path: " + path);
  return std::nullopt;
}

}  // namespace

void FsPlugin::register_commands(PluginCommands& commands) {
  commands.async("read_file", [](CommandContext& c) -> Reply {
    auto path = c.arg<std::string>("path");
    if (auto refusal = path_refusal(c, path)) return *refusal;
    return read_whole_file(path);
  });
  commands.async("exists", [](CommandContext& c) -> Reply {
    auto path = c.arg<std::string>("path");
    if (auto refusal = path_refusal(c, path)) return *refusal;
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
  });
}

}  // namespace velun::plugins
