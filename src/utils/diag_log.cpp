/*
 * Filters records by level, then hands them to a replaceable sink or prints them to standard
 * error. One mutex covers both replacing the sink and writing, so a sink runs with it held and
 * must not log through write itself.
 */
#include "src/utils/diag_log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace ludrin::diag {
namespace {
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
Sink& current_sink() {
  static Sink sink;
  return sink;
}
std::atomic<int> max_level{static_cast<int>(Level::Info)};

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
  }
  return "INFO";
}
}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  current_sink() = std::move(sink);
}

void set_max_level(Level level) { max_level = static_cast<int>(level); }

void write(Level level, std::string_view message) {
  // Larger numbers are more detailed: with the threshold at Info (3), Debug (4) is dropped before
  // the lock is taken.
  if (static_cast<int>(level) > max_level.load()) return;
  std::lock_guard lock(sink_mutex());
  if (current_sink()) {
    current_sink()(level, message);
    return;
  }
  std::string line = std::string("[") + level_name(level) + "] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace ludrin::diag
