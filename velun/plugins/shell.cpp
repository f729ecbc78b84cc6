/*
 * Checks a target sent by the page and hands it to a Launcher, which opens it in the desktop's
 * default application. ShellPlugin checks against one optional regex set in initialize,
 * OpenerPlugin against a fixed list of globs. In both, an error text from the launcher becomes the
 * command's error reply.
 */
#include "velun/plugins/shell.hpp"

#include <gio/gio.h>

#include <regex>

#include "velun/core/url.hpp"

namespace velun::plugins {

Launcher default_launcher() {
  return [](const std::string& url) -> std::optional<std::string> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
    // The message is copied into a string before the GError that owns it is freed.
    std::string message = error ? error->message : "could not open " + url;
    if (error) g_error_free(error);
    return message;
  };
}

void ShellPlugin::initialize(AppHandle&, const json& settings) {
  if (!settings.is_object()) return;
  auto open = settings.find("open");
  if (open == settings.end()) return;
  // Any other value leaves pattern_ empty, and open_allowed then refuses every target.
  if (open->is_boolean() && open->get<bool>()) pattern_ = kDefaultOpenPattern;
  else if (open->is_string()) pattern_ = open->get<std::string>();
  if (pattern_) std::regex check(*pattern_);  // an invalid pattern fails the build
}

bool ShellPlugin::open_allowed(const std::string& target) const {
  if (!pattern_) return false;
  // A match anywhere in the target is enough; a pattern meant to cover the whole target needs its
  // own ^ and $.
  return std::regex_search(target, std::regex(*pattern_));
}

void ShellPlugin::register_commands(PluginCommands& commands) {
  commands.async("open", [this](CommandContext& c) -> Reply {
    auto target = c.arg<std::string>("path");
    if (!open_allowed(target)) return Reply::error("Scoped command argument at position 0 was found, but failed regex validation " + pattern_.value_or("(open disabled)"));
    if (auto error = launcher_(target)) return Reply::error(*error);
    return nullptr;
  });
}

void OpenerPlugin::register_commands(PluginCommands& commands) {
  commands.async("open_url", [this](CommandContext& c) -> Reply {
    auto target = c.arg<std::string>("url");
    static const char* allowed[] = {"mailto:*", "tel:*", "http://*", "https://*"};
    bool ok = false;
    for (const char* pattern : allowed) ok = ok || glob_match(pattern, target);
    if (!ok) return Reply::error("Not allowed to open url " + target);
    if (auto error = launcher_(target)) return Reply::error(*error);
    return nullptr;
  });
}

}  // namespace velun::plugins
