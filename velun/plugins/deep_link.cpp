/*
 * Picks URLs with configured schemes out of command lines and passes them on. initialize reads the
 * schemes and filters the start arguments once into the list that get_current answers from.
 * Arguments of later launches go through handle_args to announce, which emits the page event and
 * then calls the native listeners; they leave the start list unchanged.
 */
#include "velun/plugins/deep_link.hpp"

#include <algorithm>
#include <cctype>

#include "velun/core/url.hpp"

namespace velun::plugins {

bool is_scheme_url(std::string_view text, const std::vector<std::string>& schemes) {
  auto url = parse_url(text);
  if (!url) return false;
  return std::any_of(schemes.begin(), schemes.end(), [&](const std::string& scheme) {
    // Only the configured scheme is lowered, so the parsed one must already be lower case: a
    // configured "MyApp" equals a parsed "myapp". The four-iterator form also compares lengths, so
    // "my" does not match "myapp".
    return std::equal(scheme.begin(), scheme.end(), url->scheme.begin(), url->scheme.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  });
}

void DeepLinkPlugin::initialize(AppHandle& app, const json& settings) {
  app_ = &app;
  if (settings.is_object() && settings.contains("desktop") && settings["desktop"].is_object()) {
    const auto& schemes = settings["desktop"].value("schemes", json::array());
    if (schemes.is_array())
      for (const auto& s : schemes)
        if (s.is_string()) schemes_.push_back(s.get<std::string>());
  }
  // Must follow the loading of the schemes, since an empty scheme list matches nothing.
  for (std::size_t i = 1; i < start_args_.size(); ++i)
    if (is_scheme_url(start_args_[i], schemes_)) current_.push_back(start_args_[i]);
}

void DeepLinkPlugin::register_commands(PluginCommands& commands) {
  commands.sync("get_current", [this](CommandContext&) -> Reply {
    auto urls = current();
    return urls ? json(*urls) : json(nullptr);
  });
}

std::optional<std::vector<std::string>> DeepLinkPlugin::current() const {
  if (current_.empty()) return std::nullopt;
  return current_;
}

void DeepLinkPlugin::on_new_urls(Listener listener) {
  std::lock_guard lock(mutex_);
  // Earlier announcements are not replayed to a new listener.
  listeners_.push_back(std::move(listener));
}

void DeepLinkPlugin::handle_args(const std::vector<std::string>& args) {
  json urls = json::array();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (is_scheme_url(args[i], schemes_)) urls.push_back(args[i]);
  if (!urls.empty()) announce(urls);
}

void DeepLinkPlugin::announce(const json& payload) {
  if (app_) app_->emit(kNewUrlEvent, payload);
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    // Listeners run on a copy with the mutex released, so one may call on_new_urls without
    // deadlock; the addition takes effect from the next announcement.
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(payload);
}

}  // namespace velun::plugins
