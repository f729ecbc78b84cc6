#include "velun/plugins/window_state.hpp"

#include <fstream>

#include "velun/core/log.hpp"

namespace velun::plugins {

void WindowStatePlugin::initialize(AppHandle& app, const json&) { app_ = &app; }

json WindowStatePlugin::load() const {
  std::ifstream in(file_);
  if (!in) return json::object();
  json j = json::parse(in, nullptr, false);
  return j.is_object() ? j : json::object();
}

void WindowStatePlugin::save(const std::vector<std::string>& labels) {
  std::lock_guard lock(mutex_);
  json all = load();
  for (const auto& label : labels) {
    auto g = app_->backend().window_geometry(label);
    if (!g) continue;
    all[label] = {{"x", g->x},       {"y", g->y},   {"width", g->width}, {"height", g->height}, {"maximized", g->maximized},
                  {"visible", g->visible}, {"fullscreen", g->fullscreen}};
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  auto tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << all.dump(2);
    if (!out) {
      log::warn("velun::window_state", "could not write " + tmp.string());
      return;
    }
  }
  std::filesystem::rename(tmp, file_, ec);
  if (ec) log::warn("velun::window_state", "could not save " + file_.string() + ": " + ec.message());
}

void WindowStatePlugin::restore(const std::string& label) {
  json all;
  {
    std::lock_guard lock(mutex_);
    all = load();
  }
  auto it = all.find(label);
  if (it == all.end() || !it->is_object()) return;
  WindowGeometry g;
  g.x = it->value("x", 0);
  g.y = it->value("y", 0);
  g.width = it->value("width", 0);
  g.height = it->value("height", 0);
  g.maximized = it->value("maximized", false);
  g.visible = it->value("visible", true);
  g.fullscreen = it->value("fullscreen", false);
  app_->backend().apply_window_geometry(label, g);
}

void WindowStatePlugin::register_commands(PluginCommands& commands) {
  commands.sync("filename", [](CommandContext&) -> Reply { return kFileName; });
  commands.sync("save_window_state", [this](CommandContext& c) -> Reply {
    save(c.app().backend().window_labels());
    return nullptr;
  });
  commands.sync("restore_state", [this](CommandContext& c) -> Reply {
    restore(c.arg<std::string>("label"));
    return nullptr;
  });
}

void WindowStatePlugin::on_webview_ready(const std::string& label) { restore(label); }

void WindowStatePlugin::on_run_event(AppHandle& app, const RunEvent& event) {
  if (event.kind == RunEvent::Kind::WindowCloseRequested) save({event.window_label});
  if (event.kind == RunEvent::Kind::ExitRequested) save(app.backend().window_labels());
}

}  // namespace velun::plugins
