// How long this process has been running, for start-up timing in the log.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace velun {

// The start time field ("starttime", clock ticks after boot) of a /proc/<pid>/stat line; the
// command name in parentheses may itself hold spaces and parentheses.
std::optional<std::uint64_t> start_ticks_from_stat(std::string_view stat_line);

// Milliseconds since this process started (exec, before the dynamic loader), to the kernel's
// tick (10 ms); nothing where /proc cannot tell.
std::optional<double> process_age_ms();

// Milliseconds since the Unix epoch, now.
double epoch_ms();

}  // namespace velun
