// Dialog plugin: message boxes.
#pragma once
#include "velun/core/app.hpp"

namespace velun::plugins {

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  void register_commands(PluginCommands& commands) override;
};

}  // namespace velun::plugins
