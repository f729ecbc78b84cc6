#include "velun/plugins/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "velun/core/system_error.hpp"

namespace velun::plugins {

Reply read_whole_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto fail = [&](int err) {
    return Reply::error("failed to open file at path: " + path + " with error: " + os_error_text(err));
  };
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
  Bytes data(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() + 64 * 1024);  // files that grow or report no size
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return Reply::bytes(std::move(data));
}

void FsPlugin::register_commands(PluginCommands& commands) {
  commands.async("read_file", [](CommandContext& c) { return read_whole_file(c.arg<std::string>("path")); });
  commands.async("exists", [](CommandContext& c) -> Reply {
    struct stat st{};
    return ::stat(c.arg<std::string>("path").c_str(), &st) == 0;
  });
}

}  // namespace velun::plugins
