#include "src/lib/setup.hpp"

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "src/utils/logging.hpp"

namespace ludrin {

std::string start_url() {
  return config::kDevServer ? std::string(config::kDevServerUrl) : std::string(config::kAppOrigin) + "/index.html";
}

std::optional<std::string> build_main_window(velun::AppHandle& app) {
  velun::WindowSpec spec;
  spec.label = "main";
  spec.title = std::string(config::kProductName);
  spec.url = start_url();
  spec.width = 1280;
  spec.height = 800;
  // Drops on "main" reach its page, which recovers the paths itself.
  spec.file_drop = false;
  std::string error;
  if (!app.backend().create_window(spec, error)) return "Failed to create main window: " + error;
  return std::nullopt;
}

// The start-up lifecycle (provisioning, launch files, deep links, starting the processing
// server) fills this routine in; for now it logs the start and opens the main window.
std::optional<std::string> setup(velun::AppHandle& app) {
  add_log("🚀 Setup started");
  return build_main_window(app);
}

}  // namespace ludrin
