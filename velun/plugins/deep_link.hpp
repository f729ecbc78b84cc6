// Deep-link plugin: URLs of the application's own schemes, handed over on the command line of
// the first launch (the start URLs) or of a later launch (through the single-instance plugin).
// Settings: {"desktop": {"schemes": ["<scheme>", ...]}}. Newly opened URLs are announced as the
// event "deep-link://new-url" (payload: a JSON array of URL texts), to pages and to native
// subscribers alike.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::plugins {

// Whether `text` is a URL of one of `schemes` ("scheme:..."; the scheme compared without case).
bool is_scheme_url(std::string_view text, const std::vector<std::string>& schemes);

class DeepLinkPlugin : public Plugin {
 public:
  static constexpr const char* kNewUrlEvent = "deep-link://new-url";
  using Listener = std::function<void(const json& payload)>;

  // `start_args`: the process's command line, program path first.
  explicit DeepLinkPlugin(std::vector<std::string> start_args) : start_args_(std::move(start_args)) {}

  std::string name() const override { return "deep-link"; }
  void initialize(AppHandle& app, const json& settings) override;
  // `get_current` (sync): the start URLs, or null when there were none.
  void register_commands(PluginCommands& commands) override;

  const std::vector<std::string>& schemes() const { return schemes_; }
  // The URLs the program was started with; none when there were none.
  std::optional<std::vector<std::string>> current() const;
  // Native subscription to "deep-link://new-url"; lasts for the life of the plugin.
  void on_new_urls(Listener listener);
  // A later launch's arguments (program path first): announces the URLs among them, once.
  void handle_args(const std::vector<std::string>& args);
  // Sends "deep-link://new-url" with `payload` to pages and native subscribers.
  void announce(const json& payload);

 private:

  std::vector<std::string> start_args_;
  std::vector<std::string> schemes_;
  std::vector<std::string> current_;
  AppHandle* app_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
};

}  // namespace velun::plugins
