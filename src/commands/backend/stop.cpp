/*
 * Ends the server in two stages: a polite request through the shutdown file, then a kill once the
 * time limit has passed. A background start is cancelled first, then the handle is taken out of
 * the shared slot. The exited flag is only read here and cuts the wait short.
 */
#include "src/commands/backend/stop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/state.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/system_error.hpp"

namespace ludrin::backend {

std::string write_shutdown_request(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return velun::os_error_text(errno);
  static constexpr char kRequest[] = "stop";
  std::size_t done = 0;
  std::string failure;
  // A write may take fewer bytes than asked: after 3 of 4, the next round sends the last one.
  while (done < 4) {
    ssize_t n = ::write(fd, kRequest + done, 4 - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = velun::os_error_text(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && failure.empty()) failure = velun::os_error_text(errno);
  return failure;
}

void cleanup_backend(std::chrono::milliseconds limit) {
  cancel_background_start();
  std::optional<ServerHandle> handle;
  {
    auto& process = BACKEND_PROCESS();
    std::lock_guard lock(process.mutex);
    // Taking the handle out under the lock makes a second call return early, and leaves the slot
    // unlocked during the wait.
    handle.swap(process.handle);
  }
  if (!handle) return;
  const std::string pid = std::to_string(handle->child->pid());
  add_log("App shutting down, stopping backend (PID: " + pid + ")");
  {
    auto& slot = BACKEND_SHUTDOWN_FILE();
    std::lock_guard lock(slot.mutex);
    if (slot.path) {
      if (std::string failure = write_shutdown_request(*slot.path); !failure.empty())
        add_log("Could not write shutdown file: " + failure);
    }
  }
  // A failed request is only logged, so the wait still runs: 10000 ms at 50 ms is about 200 polls.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!BACKEND_EXITED() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kStopPollInterval);
  if (BACKEND_EXITED()) {
    add_log("Backend (PID: " + pid + ") stopped gracefully");
  } else {
    add_log("Backend (PID: " + pid + ") did not stop in time, killing");
    handle->child->kill();
  }
}

}  // namespace ludrin::backend
