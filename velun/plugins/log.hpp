// The leveled log: "[date][time][target][LEVEL] message" to standard output and to a log file.
#pragma once
#include <filesystem>

#include "velun/core/app.hpp"
#include "velun/core/log.hpp"

namespace velun::plugins {

class LogPlugin : public Plugin {
 public:
  // `file` empty: standard output only. The file is never opened through a symbolic link.
  LogPlugin(log::Level max_level, std::filesystem::path file) : max_level_(max_level), file_(std::move(file)) {}
  std::string name() const override { return "log"; }
  void initialize(AppHandle& app, const json& settings) override;
  void register_commands(PluginCommands& commands) override;

  static std::string format(log::Level level, std::string_view target, std::string_view message);

 private:
  log::Level max_level_;
  std::filesystem::path file_;
};

}  // namespace velun::plugins
