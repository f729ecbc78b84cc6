// The process-wide state of the local processing server and the start claim.
//
// Each static has its own lock (the exited flag is an atomic) and no two of these locks are
// ever held together. Every launch gets a generation number; output monitors of an older
// launch leave the state of a newer one alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velun/core/process.hpp"

namespace ludrin::backend {

// The handle of a spawned server and the launch it belongs to.
struct ServerHandle {
  std::unique_ptr<velun::process::Child> child;
  std::uint64_t generation = 0;
};

struct ProcessSlot {
  std::mutex mutex;
  std::optional<ServerHandle> handle;
};
struct StartingFlag {
  std::mutex mutex;
  bool value = false;
};
struct PortSlot {
  std::mutex mutex;
  std::optional<std::uint16_t> port;
};
struct ShutdownFileSlot {
  std::mutex mutex;
  std::optional<std::filesystem::path> path;
};

ProcessSlot& BACKEND_PROCESS();
StartingFlag& BACKEND_STARTING();
PortSlot& BACKEND_PORT();
ShutdownFileSlot& BACKEND_SHUTDOWN_FILE();
std::atomic<bool>& BACKEND_EXITED();
// The generation of the latest launch (0: none yet).
std::atomic<std::uint64_t>& BACKEND_GENERATION();

// The start claim: nothing when granted (the starting flag is now set), else the refusal
// text that the start answers as its success.
std::optional<std::string> check_backend_status();
void reset_starting_flag();

// Back to the program-start state. Tests only: drops (does not kill) a stored child.
void reset_backend_state_for_tests();

}  // namespace ludrin::backend
