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
  static LogRing ring;
  return ring;
}

// mkdir -p with 0777 (before the umask); an existing folder is no failure. Returns 0 or errno.
int create_dirs(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat st{};
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return err;
  }
  return 0;
}

void append_to_file(const std::string& line) {
  const fs::path dir = paths::log_dir();
  if (int err = create_dirs(dir)) {
    std::fprintf(stderr, "Failed to create log directory: %s\n", velun::os_error_text(err).c_str());
    return;
  }
  const fs::path file = dir / kLogFileName;
  // Never through a symbolic link: the file is only ever our own.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    int err = errno;
    std::fprintf(stderr, "Failed to open log file %s: %s\n", velun::quoted_path(file.string()).c_str(),
                 velun::os_error_text(err).c_str());
    return;
  }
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
