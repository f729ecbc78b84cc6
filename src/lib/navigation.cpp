/*
 * Decides for each navigation of a web view whether its target belongs to the application, by
 * scheme and then by host; on_navigation answers true to let it proceed.
 */
#include "src/lib/navigation.hpp"

#include "src/utils/logging.hpp"

namespace ludrin {

bool is_app_url(const velun::Url& url) {
  const auto& scheme = url.scheme;
  if (scheme == "blob" || scheme == "data" || scheme == "velun" || scheme == "about") return true;
  if (scheme != "http" && scheme != "https") return false;
  if (!url.host) return false;
  const auto& host = *url.host;
  return host == "localhost" || host == "127.0.0.1" || host == "velun.localhost";
}

bool NavigationGuard::on_navigation(const std::string&, const std::string& target) {
  auto url = velun::parse_url(target);
  // A target that cannot be parsed is refused too.
  if (url && is_app_url(*url)) return true;
  add_log("🚫 Blocked webview navigation to: " + target);
  return false;
}

}  // namespace ludrin
