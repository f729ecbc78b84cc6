// JSON reading of outside data: bounded nesting, and (strict) refusing an object naming the same member twice (the reader's own
// message otherwise: syntax faults name their position).
#pragma once
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "velun/core/json.hpp"
#include "velun/core/message.hpp"

namespace ludrin {

// Outside data nested deeper than velun::kMaxJsonDepth is refused before it is parsed.
inline void require_json_depth(std::string_view text) {
  if (!velun::json_depth_within(text))
    throw std::runtime_error("nested deeper than " + std::to_string(velun::kMaxJsonDepth) + " levels");
}

// Plain parsing of outside data, with the depth limit; the reader's message on faults.
inline velun::json parse_json_bounded(const std::string& text) {
  require_json_depth(text);
  return velun::json::parse(text);
}

template <class It>
velun::json parse_json_strict(It first, It last) {
  require_json_depth(std::string_view(reinterpret_cast<const char*>(std::to_address(first)), static_cast<std::size_t>(last - first)));
  std::vector<std::set<std::string>> open;
  return velun::json::parse(first, last, [&](int, velun::json::parse_event_t event, velun::json& value) {
    using E = velun::json::parse_event_t;
    if (event == E::object_start) open.emplace_back();
    else if (event == E::object_end) open.pop_back();
    else if (event == E::key && !open.empty() && !open.back().insert(value.get<std::string>()).second)
      throw std::runtime_error("duplicate field `" + value.get<std::string>() + "`");
    return true;
  });
}

inline velun::json parse_json_strict(const std::string& text) { return parse_json_strict(text.begin(), text.end()); }

}  // namespace ludrin
