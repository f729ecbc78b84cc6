// Common vocabulary types of the framework.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace velun {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;
}  // namespace velun
