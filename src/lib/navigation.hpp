// The navigation allow-list and the "navigation-guard" plugin that applies it to every web view.
#pragma once
#include <string>

#include "velun/core/app.hpp"
#include "velun/core/url.hpp"

namespace ludrin {

// blob:, data:, about: and velun: always; http(s) only to localhost, 127.0.0.1 or velun.localhost.
bool is_app_url(const velun::Url& url);

class NavigationGuard : public velun::Plugin {
 public:
  std::string name() const override { return "navigation-guard"; }
  // Refused targets are cancelled and logged as "🚫 Blocked webview navigation to: {url}".
  bool on_navigation(const std::string& window_label, const std::string& url) override;
};

}  // namespace ludrin
