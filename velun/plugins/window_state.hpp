// Window-state plugin: remembers size, position, maximized, visible and full-screen state of
// each window (not its decorations) in one JSON file and restores it when the window is built.
#pragma once
#include <filesystem>
#include <mutex>

#include "velun/core/app.hpp"

namespace velun::plugins {

class WindowStatePlugin : public Plugin {
 public:
  static constexpr const char* kFileName = ".window-state.json";
  explicit WindowStatePlugin(std::filesystem::path folder) : file_(std::move(folder) / kFileName) {}

  std::string name() const override { return "window-state"; }
  void initialize(AppHandle& app, const json& settings) override;
  void register_commands(PluginCommands& commands) override;
  void on_webview_ready(const std::string& window_label) override;
  void on_run_event(AppHandle& app, const RunEvent& event) override;

  // Main thread.
  void save(const std::vector<std::string>& labels);
  void restore(const std::string& label);
  const std::filesystem::path& file() const { return file_; }

 private:
  // The saved state; an unusable file is set aside (".unreadable-<time>") and nothing answered.
  json load();
  std::filesystem::path file_;
  bool keep_file_ = false;  // the file could be neither read nor set aside: leave it alone
  AppHandle* app_ = nullptr;
  std::mutex mutex_;
};

}  // namespace velun::plugins
