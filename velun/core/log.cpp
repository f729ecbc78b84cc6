/*
 * Filters records by an atomic threshold and passes the rest to the installed sinks, or to
 * standard error before any were installed. The sink list is a constant vector behind a shared
 * pointer, which set_sinks replaces and write copies, both under the mutex.
 */
#include "velun/core/log.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace velun::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(Level::Info)};

struct Sinks {
  std::mutex mutex;
  std::shared_ptr<const std::vector<Sink>> list;
};

// Never destroyed: a detached thread may still log while the process exits.
Sinks& sinks() {
  static Sinks& s = *new Sinks;
  return s;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

void set_max_level(Level level) { g_max_level = static_cast<int>(level); }
Level max_level() { return static_cast<Level>(g_max_level.load()); }
// Higher numbers are more verbose: at threshold Info (3), Warn (2) passes and Debug (4) does not.
bool enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(); }

void set_sinks(std::vector<Sink> list) {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  s.list = std::make_shared<const std::vector<Sink>>(std::move(list));
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::shared_ptr<const std::vector<Sink>> list;
  {
    // The lock covers only the pointer copy, so a sink may itself log or call set_sinks without
    // deadlock, and a list replaced meanwhile stays alive until this loop ends.
    auto& s = sinks();
    std::lock_guard lock(s.mutex);
    list = s.list;
  }
  // Null only until the first set_sinks; an installed empty list drops records silently.
  if (!list) {
    std::fprintf(stderr, "[%.*s][%.*s] %.*s\n", static_cast<int>(level_name(level).size()), level_name(level).data(),
                 static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()), message.data());
    return;
  }
  for (const auto& sink : *list) sink(level, target, message);
}

}  // namespace velun::log
