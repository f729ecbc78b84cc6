// The shell's records in the framework's leveled log (error, warn, info, debug), apart from
// the progress log of `add_log`. The start-up sets the threshold to info.
#pragma once
#include <string_view>

#include "velun/core/log.hpp"

namespace ludrin::diag {

inline constexpr std::string_view kTarget = "ludrin_paper";

inline void error(std::string_view m) { velun::log::error(kTarget, m); }
inline void warn(std::string_view m) { velun::log::warn(kTarget, m); }
inline void info(std::string_view m) { velun::log::info(kTarget, m); }
inline void debug(std::string_view m) { velun::log::debug(kTarget, m); }

}  // namespace ludrin::diag
