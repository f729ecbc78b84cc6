// Shell plugin: opening outside targets in the user's default application (`open`), and the
// opener plugin's `open_url`. Child processes for native code live in process.hpp.
#pragma once
#include <functional>

#include "velun/core/app.hpp"

namespace velun::plugins {

// Hands a URL to the desktop's default handler; answers an error text or nothing.
using Launcher = std::function<std::optional<std::string>(const std::string& url)>;
Launcher default_launcher();  // GIO's default handler

class ShellPlugin : public Plugin {
 public:
  // The target check of `open` when enabled with {"open": true}.
  static constexpr const char* kDefaultOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  explicit ShellPlugin(Launcher launcher = default_launcher()) : launcher_(std::move(launcher)) {}

  std::string name() const override { return "shell"; }
  // {"open": true} or {"open": "<regex>"}; absent or false: `open` is refused.
  void initialize(AppHandle& app, const json& settings) override;
  void register_commands(PluginCommands& commands) override;
  bool open_allowed(const std::string& target) const;

 private:
  Launcher launcher_;
  std::optional<std::string> pattern_;
};

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(Launcher launcher = default_launcher()) : launcher_(std::move(launcher)) {}
  std::string name() const override { return "opener"; }
  void register_commands(PluginCommands& commands) override;

 private:
  Launcher launcher_;
};

}  // namespace velun::plugins
