// Reading what pages and other processes send us: JSON with a bounded nesting depth, and the
// command message of the web-view channel with every field type-checked. Nothing here throws.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velun/core/json.hpp"

namespace velun {

// Deeper JSON is refused before it is parsed: serialising or converting a value recurses
// once per level, and no message or stored file of ours comes near this.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when no array or object in `text` is nested deeper than `max_depth` (strings are
// skipped, escapes included). Cheap enough to run on every message.
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The parsed value, or nothing when `text` is not JSON or nests too deep.
std::optional<json> parse_json_limited(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// One call on the command channel: {"cmd": text, "args": object (optional), "upload": boolean
// (optional), "key": text}. `key` is the calling page's channel key (see read_command_message).
struct CommandMessage {
  std::string cmd;
  json args = json::object();
  bool upload = false;
};

// Checks a raw channel message. `expected_key` is the per-window key that only the bridge of
// the window's main frame holds: a message without it (from a frame of another origin, or a
// forged one) is refused like any other malformed message. Answers the message or the error.
std::variant<CommandMessage, std::string> read_command_message(std::string_view text, std::string_view expected_key);

}  // namespace velun
