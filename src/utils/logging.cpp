#include "src/utils/logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>

#include "velun/core/fd.hpp"
#include "velun/core/system_error.hpp"
#include "src/utils/paths.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {
namespace fs = std::filesystem;
namespace {

struct LogRing {
  std::mutex mutex;
  std::deque<std::string> lines;
};

LogRing& BACKEND_LOGS() {
  // Never destroyed: the server-output thread is detached and may log while the process exits.
  static LogRing& ring = *new LogRing;
  return ring;
}

void append_to_file(const std::string& line) {
  const fs::path dir = paths::log_dir();
  // The log names the user's files: folders we create and the file are the user's only.
  if (int err = velun::create_private_dirs(dir)) {
    std::fprintf(stderr, "Failed to create log directory: %s\n", velun::os_error_text(err).c_str());
    return;
  }
  const fs::path file = dir / kLogFileName;
  // Never through a symbolic link: the file is only ever our own.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int err = errno;
    std::fprintf(stderr, "Failed to open log file %s: %s\n", velun::quoted_path(file.string()).c_str(),
                 velun::os_error_text(err).c_str());
    return;
  }
  ::fchmod(fd, 0600);  // also a file left readable by an earlier version
  if (!velun::write_all(fd, line + "\n")) {
    int err = errno;
    std::fprintf(stderr, "Failed to write to log file: %s\n", velun::os_error_text(err).c_str());
  }
  ::close(fd);
}

}  // namespace

void add_log(std::string_view message) {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string line = std::to_string(secs) + ": " + std::string(message);
  {
    auto& ring = BACKEND_LOGS();
    std::lock_guard lock(ring.mutex);
    ring.lines.push_back(line);
    if (ring.lines.size() > kLogRingCapacity) ring.lines.pop_front();
  }
  append_to_file(line);
  std::string_view echo = message;
  while (!echo.empty() && echo.back() == '\n') echo.remove_suffix(1);
  flockfile(stdout);
  std::fwrite(echo.data(), 1, echo.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  funlockfile(stdout);
}

std::vector<std::string> get_logs() {
  auto& ring = BACKEND_LOGS();
  std::lock_guard lock(ring.mutex);
  return {ring.lines.begin(), ring.lines.end()};
}

void register_log_commands(velun::CommandRegistry& commands) {
  commands.async("get_velun_logs", [](velun::CommandContext&) -> velun::Reply { return velun::json(get_logs()); });
}

}  // namespace ludrin
