// The leveled logging facade. The log plugin sets the threshold and the outputs;
// until then records at or above Info go to standard error.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velun::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"
void set_max_level(Level level);
Level max_level();
bool enabled(Level level);

// Replaces the outputs; each gets (level, target, message) of every record that passes the threshold.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_sinks(std::vector<Sink> sinks);

void write(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view m) { write(Level::Error, target, m); }
inline void warn(std::string_view target, std::string_view m) { write(Level::Warn, target, m); }
inline void info(std::string_view target, std::string_view m) { write(Level::Info, target, m); }
inline void debug(std::string_view target, std::string_view m) { write(Level::Debug, target, m); }

}  // namespace velun::log
