// JSON reading that refuses an object naming the same member twice (the reader's own
// message otherwise: syntax faults name their position).
#pragma once
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "velun/core/json.hpp"

namespace ludrin {

template <class It>
velun::json parse_json_strict(It first, It last) {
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
