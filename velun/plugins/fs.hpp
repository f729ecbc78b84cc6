// File-system plugin: reading files for the page. File contents travel as raw bytes.
#pragma once
#include "velun/core/app.hpp"

namespace velun::plugins {

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  void register_commands(PluginCommands& commands) override;
};

// The whole file, or "failed to open file at path: {path} with error: {os error}".
Reply read_whole_file(const std::string& path);

}  // namespace velun::plugins
