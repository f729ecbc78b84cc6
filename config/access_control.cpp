#include <string>
#include <utility>
#include <vector>

#include "config/access_control.hpp"
#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "velun/core/url.hpp"

namespace ludrin::config {
namespace {

// Scope ids of the command scopes.
constexpr std::uint64_t kFetchUrlScope = 1;
constexpr std::uint64_t kFirstFsScope = 10;

struct Grant {
  const char* plugin;
  std::vector<const char*> commands;
};

// The framework commands the web interface may call, by plugin. Nothing of deep-link, log or
// store is granted; the program's own commands never pass this table.
const std::vector<Grant>& grants() {
  static const std::vector<Grant> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "velun_version", "version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"exists", "lstat", "read_dir", "read_file", "stat"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"notification", {"is_permission_granted", "notify", "request_permission"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "destroy", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
        "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
        "is_resizable", "is_visible", "minimize", "monitor_from_point", "outer_position", "outer_size",
        "primary_monitor", "scale_factor", "set_title", "start_dragging", "theme", "title", "toggle_maximize"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
  };
  return table;
}

// Keys granted twice by overlapping permission sets; the second equal entry changes nothing.
const std::vector<const char*>& doubled_keys() {
  static const std::vector<const char*> keys = {
      "plugin:app|name",          "plugin:dialog|message",         "plugin:dialog|open",
      "plugin:dialog|save",       "plugin:http|fetch_cancel",      "plugin:http|fetch_read_body",
      "plugin:http|fetch_send",   "plugin:updater|check",          "plugin:updater|download",
      "plugin:updater|download_and_install", "plugin:updater|install", "plugin:window|internal_toggle_maximize",
      "plugin:window|is_maximized",
  };
  return keys;
}

velun::acl::Entry local_entry(std::optional<std::uint64_t> scope = std::nullopt) {
  velun::acl::Entry entry;
  entry.windows = {"main", "main-*"};
  entry.scope_id = scope;
  return entry;
}

}  // namespace

std::string training_service_fetch_pattern(std::string_view origin) { return std::string(origin) + "/*"; }

velun::acl::Table access_table() { return access_table(kTrainingServiceOrigin); }

velun::acl::Table access_table(std::string_view training_service_origin) {
  velun::acl::Table table;
  std::uint64_t fs_scope = kFirstFsScope;
  for (const auto& grant : grants()) {
    for (const char* command : grant.commands) {
      const std::string key = "plugin:" + std::string(grant.plugin) + "|" + command;
      auto& entries = table.granted[key];
      if (std::string(grant.plugin) == "fs") {
        // Reading only, wherever the documents lie: "**" also matches hidden files and folders.
        table.command_scopes[fs_scope] = {{{{"path", "**"}}}, {}};
        entries.push_back(local_entry(fs_scope++));
      } else {
        entries.push_back(local_entry());
      }
    }
  }
  for (const char* key : doubled_keys()) table.granted[key].push_back(local_entry());
  table.command_scopes[kFetchUrlScope] = {{{{"url", training_service_fetch_pattern(training_service_origin)}}}, {}};
  table.granted["plugin:http|fetch"].push_back(local_entry(kFetchUrlScope));
  table.global_scopes["opener"] = {
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};
  return table;
}

velun::AccessCheck access_control() {
  const auto origins = allowed_origins();
  return velun::acl::make_access_check(access_table(), [origins](const std::string& page_url) {
    return velun::origin_allowed(page_url, origins);
  });
}

}  // namespace ludrin::config
