/*
 * Sends log records to standard output and, when a path was given, to a private file as well. Both
 * sinks build their text through format, and the log command passes the page's records to
 * log::write, so they carry the same layout as other records.
 */
#include "velun/plugins/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "velun/core/fd.hpp"

namespace velun::plugins {

std::string LogPlugin::format(log::Level level, std::string_view target, std::string_view message) {
  auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
  std::string line = stamp;
  line.append("[").append(target).append("][").append(log::level_name(level)).append("] ").append(message);
  return line;
}

void LogPlugin::initialize(AppHandle&, const json&) {
  log::set_max_level(max_level_);
  std::vector<log::Sink> sinks;
  sinks.push_back([](log::Level level, std::string_view target, std::string_view message) {
    auto line = format(level, target, message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
  if (!file_.empty()) {
    // The sink works on copies, not on this plugin's members. The mutex sits behind a shared_ptr
    // because std::function needs a copyable target, and copies then share one lock.
    auto file = file_;
    auto mutex = std::make_shared<std::mutex>();
    sinks.push_back([file, mutex](log::Level level, std::string_view target, std::string_view message) {
      std::lock_guard lock(*mutex);
      // Owner-only: the records name the user's files.
      create_private_dirs(file.parent_path());
      // Opened afresh for each record, so a file moved or deleted in between is created again.
      // When the open fails, the record is missing from the file only.
      int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return;
      ::fchmod(fd, 0600);
      auto line = format(level, target, message) + "\n";
      ssize_t ignored = ::write(fd, line.data(), line.size());
      (void)ignored;
      ::close(fd);
    });
  }
  log::set_sinks(std::move(sinks));
}

void LogPlugin::register_commands(PluginCommands& commands) {
  // The page's own records: {"level": 1..5 (error..trace), "message": text, "location": text?}
  commands.sync("log", [](CommandContext& c) -> Reply {
    auto level = c.arg<int>("level");
    // The cast below checks nothing, so 0 or 6 has to be turned away here.
    if (level < 1 || level > 5) return Reply::error("unknown log level " + std::to_string(level));
    log::write(static_cast<log::Level>(level), c.optional_arg<std::string>("location").value_or("webview"),
               c.arg<std::string>("message"));
    return nullptr;
  });
}

}  // namespace velun::plugins
