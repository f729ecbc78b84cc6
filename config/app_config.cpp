#include "config/app_config.hpp"

#include "config/build_settings.hpp"

#include <cstdlib>

namespace ludrin::config {

namespace {
// Test builds only: the desktop tests point the updater at a local stand-in with their own key,
// and give the "new release" they install a version of its own.
const char* test_override(const char* name) { return kTestHooks ? std::getenv(name) : nullptr; }
}  // namespace

velun::AppInfo package_info() {
  const char* version = test_override("LUDRIN_TEST_APP_VERSION");
  return {std::string(kProductName), version ? std::string(version) : std::string(kVersion), std::string(kIdentifier),
          std::string(kMainProgram),  std::string(kAuthors), std::string(kDescription)};
}

std::string updater_endpoint() {
  if (const char* e = test_override("LUDRIN_TEST_UPDATE_ENDPOINT")) return e;
  return "https://" + std::string(kUpdateHost) + "/downloads/ludrin-paper/latest.json";
}
std::string updater_pubkey() {
  if (const char* k = test_override("LUDRIN_TEST_UPDATER_PUBKEY")) return k;
  return std::string(kUpdaterPubkey);
}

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
