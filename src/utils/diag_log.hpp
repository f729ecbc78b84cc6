// The shell's leveled diagnostic log (error, warn, info, debug), apart from the progress log
// of `add_log`. Records below the threshold (info by default) are dropped.
#pragma once
#include <functional>
#include <string_view>

namespace ludrin::diag {

enum class Level { Error = 1, Warn, Info, Debug };

using Sink = std::function<void(Level, std::string_view message)>;
// Replaces where records go (standard error by default); an empty sink restores the default.
void set_sink(Sink sink);
void set_max_level(Level level);

void write(Level level, std::string_view message);
inline void error(std::string_view m) { write(Level::Error, m); }
inline void warn(std::string_view m) { write(Level::Warn, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void debug(std::string_view m) { write(Level::Debug, m); }

}  // namespace ludrin::diag
