/*
 * Keeps one process-wide copy of each piece of server state, built on first use by its accessor,
 * and decides whether a new start may go ahead. The check looks for a stored handle first and then
 * claims the starting flag; a granted claim stays until reset_starting_flag clears it. Each lock
 * is released before the next one is taken, so there is no lock order to respect.
 */
#include "src/commands/backend/state.hpp"

#include "src/utils/logging.hpp"

namespace ludrin::backend {

// The statics are never destroyed: the detached output monitor of a server may still use them
// while the process exits.

ProcessSlot& BACKEND_PROCESS() {
  static ProcessSlot& slot = *new ProcessSlot;
  return slot;
}
StartingFlag& BACKEND_STARTING() {
  static StartingFlag& flag = *new StartingFlag;
  return flag;
}
PortSlot& BACKEND_PORT() {
  static PortSlot& slot = *new PortSlot;
  return slot;
}
ShutdownFileSlot& BACKEND_SHUTDOWN_FILE() {
  static ShutdownFileSlot& slot = *new ShutdownFileSlot;
  return slot;
}
std::atomic<bool>& BACKEND_EXITED() {
  static std::atomic<bool>& exited = *new std::atomic<bool>(true);
  return exited;
}
std::atomic<std::uint64_t>& BACKEND_GENERATION() {
  static std::atomic<std::uint64_t>& generation = *new std::atomic<std::uint64_t>(0);
  return generation;
}

std::optional<std::string> check_backend_status() {
  {
    auto& process = BACKEND_PROCESS();
    std::lock_guard lock(process.mutex);
    if (process.handle) {
      add_log("⚠️ Backend process already running, skipping start");
      return "Backend already running";
    }
  }
  auto& starting = BACKEND_STARTING();
  std::lock_guard lock(starting.mutex);
  // The test and the set below happen under one lock, so of two callers arriving together only one
  // is granted the start.
  if (starting.value) {
    add_log("⚠️ Backend already starting, skipping duplicate start");
    return "Backend startup already in progress";
  }
  starting.value = true;
  return std::nullopt;
}

void reset_starting_flag() {
  auto& starting = BACKEND_STARTING();
  std::lock_guard lock(starting.mutex);
  starting.value = false;
}

void reset_backend_state_for_tests() {
  {
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    BACKEND_PROCESS().handle.reset();
  }
  reset_starting_flag();
  {
    std::lock_guard lock(BACKEND_PORT().mutex);
    BACKEND_PORT().port.reset();
  }
  {
    std::lock_guard lock(BACKEND_SHUTDOWN_FILE().mutex);
    BACKEND_SHUTDOWN_FILE().path.reset();
  }
  BACKEND_EXITED() = true;
  // Counts on instead of going back to 0, so a number handed out before the reset is no longer the
  // latest one.
  ++BACKEND_GENERATION();
}

}  // namespace ludrin::backend
