#include "config/app_config.hpp"

#include "config/build_settings.hpp"

namespace ludrin::config {

velun::AppInfo package_info() {
  return {std::string(kProductName), std::string(kVersion), std::string(kIdentifier),
          std::string(kMainProgram),  std::string(kAuthors), std::string(kDescription)};
}

std::string updater_endpoint() { return "https://" + std::string(kUpdateHost) + "/downloads/ludrin-paper/latest.json"; }
std::string updater_pubkey() { return std::string(kUpdaterPubkey); }

velun::json plugin_settings() {
  return {
      {"deep-link", {{"desktop", {{"schemes", {std::string(kDeepLinkScheme)}}}}}},
      {"fs", {{"requireLiteralLeadingDot", false}}},
      // Account calls go to the training service only.
      {"http", {{"scope", {{"allow", {{{"url", std::string(kTrainingServiceOrigin) + "/*"}}}}}}}},
      {"shell", {{"open", true}}},
      {"updater",
       {{"endpoints", {updater_endpoint()}}, {"pubkey", updater_pubkey()}, {"windows", {{"installMode", "passive"}}}}},
  };
}

std::vector<std::string> allowed_origins() {
  std::vector<std::string> origins{std::string(kAppOrigin)};
  if (kDevServer) origins.emplace_back(kDevOrigin);
  return origins;
}

velun::Context build_context() {
  velun::Context context;
  context.info = package_info();
  context.plugin_config = plugin_settings();
  context.access = access_control();
  context.allowed_origins = allowed_origins();
  return context;
}

}  // namespace ludrin::config
