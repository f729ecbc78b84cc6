// The server's output: relayed to the log, the port learnt from its announcement, error lines
// counted with hints for well-known failures, and its termination recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velun/core/process.hpp"

namespace ludrin::backend {

// The port of a line holding "running on port: <digits>", when the digits fit 16 bits.
std::optional<std::uint16_t> extract_port_from_running_log(std::string_view line);

// The next event of a server, or nothing when its stream has ended.
using EventSource = std::function<std::optional<velun::process::Event>()>;

// Runs until the stream ends (blocking the calling thread). `generation` is the launch the
// stream belongs to: a monitor of an older launch never touches a newer launch's state.
void monitor_backend_output(const EventSource& next, std::uint64_t generation);

// `get_backend_port`: the port of the running server, or nothing.
std::optional<std::uint16_t> get_backend_port();

}  // namespace ludrin::backend
