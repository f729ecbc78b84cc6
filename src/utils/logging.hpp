// The shell's progress log: every line goes to an in-memory ring of the newest 100 lines,
// to "velun-backend.log" in the per-user log folder and (without its time) to standard output.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velun {
class CommandRegistry;
}

namespace ludrin {

inline constexpr std::size_t kLogRingCapacity = 100;
inline constexpr const char* kLogFileName = "velun-backend.log";

// Never fails towards the caller; takes only the ring's own lock, so callers may log
// while holding a lock of their own.
void add_log(std::string_view message);

// A copy of the ring, oldest line first.
std::vector<std::string> get_logs();

// `get_velun_logs`.
void register_log_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
