// Stopping the local processing server: the shutdown request, a bounded wait, then the kill.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>

namespace ludrin::backend {

inline constexpr std::chrono::milliseconds kStopWaitLimit{10000};
inline constexpr std::chrono::milliseconds kStopPollInterval{50};

// Writes "stop" to the shutdown file, waits up to `limit` for the server to end and kills it
// when it has not. Returns at once when no server is held. Blocks the calling thread.
void cleanup_backend(std::chrono::milliseconds limit = kStopWaitLimit);

// Writes the shutdown request, creating or truncating the file but never through a symbolic
// link. Answers the failure as text, or an empty string.
std::string write_shutdown_request(const std::filesystem::path& file);

}  // namespace ludrin::backend
