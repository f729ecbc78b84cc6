/*
 * Merges window geometry into one JSON object keyed by window label and hands it back to the
 * backend when a webview is ready or a command asks. Saving and restoring both start from load(),
 * which reads the file afresh, so no copy of the state is held between calls. The mutex guards the
 * file and keep_file_; once load() sets that flag, this object stops writing for good.
 * initialize() has to run first, because save() and restore() go through app_.
 */
#include "velun/plugins/window_state.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "velun/core/fd.hpp"
#include "velun/core/log.hpp"
#include "velun/core/message.hpp"

namespace velun::plugins {

void WindowStatePlugin::initialize(AppHandle& app, const json&) { app_ = &app; }

namespace {

constexpr const char* kTarget = "velun::window_state";

// Every entry an object whose known fields have their types; unknown fields are ignored.
bool well_formed(const json& all) {
  if (!all.is_object()) return false;
  for (const auto& [label, entry] : all.items()) {
    if (!entry.is_object()) return false;
    for (const char* key : {"x", "y", "width", "height"}) {
      auto it = entry.find(key);
      if (it == entry.end()) continue;
      if (!it->is_number_integer()) return false;
      // Read as 64 bits so the range test sees the full number: a width of 3000000000 fails here,
      // before restore() would read it as an int.
      const auto v = it->get<std::int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) return false;
    }
    for (const char* key : {"maximized", "visible", "fullscreen"}) {
      auto it = entry.find(key);
      if (it != entry.end() && !it->is_boolean()) return false;
    }
  }
  return true;
}

}  // namespace

// Called with mutex_ held; it takes no lock itself and may set keep_file_. A missing file gives an
// empty object and leaves saving enabled.
json WindowStatePlugin::load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return json::object();
  int err = 0;
  auto content = read_file(file_, err);
  if (!content) {
    log::warn(kTarget, "could not read " + file_.string() + ": " + std::strerror(err));
    keep_file_ = true;  // never overwrite what we could not look at
    return json::object();
  }
  auto parsed = parse_json_limited(*content);
  if (parsed && well_formed(*parsed)) return *parsed;
  // Unusable: kept aside for whoever wants to look at it, and the windows start with defaults.
  if (keep_unreadable_copy(file_) && std::filesystem::remove(file_, ec)) {
    log::warn(kTarget, "set aside the unreadable " + file_.string() + "; windows start with their default geometry");
  } else {
    // Reached when the copy failed, so && skipped the removal, or when the removal itself did not
    // succeed.
    log::warn(kTarget, "could not set aside the unreadable " + file_.string() + "; not replacing it");
    keep_file_ = true;
  }
  return json::object();
}

void WindowStatePlugin::save(const std::vector<std::string>& labels) {
  std::lock_guard lock(mutex_);
  json all = load();
  // Tested after load(), since that call may just have set the flag.
  if (keep_file_) return;
  for (const auto& label : labels) {
    auto g = app_->backend().window_geometry(label);
    // A window without geometry keeps its earlier entry, as do labels not passed in.
    if (!g) continue;
    all[label] = {{"x", g->x},       {"y", g->y},   {"width", g->width}, {"height", g->height}, {"maximized", g->maximized},
                  {"visible", g->visible}, {"fullscreen", g->fullscreen}};
  }
  std::error_code ec;
  create_private_dirs(file_.parent_path());
  // Written beside the target and renamed over it, so a failed write leaves the previous state in
  // place.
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
    // Held only while loading; the backend is called after release.
    std::lock_guard lock(mutex_);
    all = load();
  }
  auto it = all.find(label);
  if (it == all.end() || !it->is_object()) return;
  WindowGeometry g;
  // An absent field takes the default given here, so an entry {"x": 5} yields y 0 and visible
  // true. A wrong type would throw, which well_formed() has ruled out.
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
  // Windows closed earlier and no longer listed keep the entry saved at their close request.
  if (event.kind == RunEvent::Kind::ExitRequested) save(app.backend().window_labels());
}

}  // namespace velun::plugins
