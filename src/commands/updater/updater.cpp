/*
 * Serves the update commands: checking for a release, installing it, restarting into it, and
 * telling whether this copy can be updated. Check and install each read the update mode first and
 * then build a fresh Updater from the plugin settings, so no release is carried from one command
 * to the other. Installing reports its progress through events and leaves the restart to a
 * separate command. The shared state is one flag that admits a single install at a time.
 */
#include "src/commands/updater/updater.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "config/identity.hpp"
#include "src/commands/backend/stop.hpp"
#include "src/commands/connection/update_mode.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/app.hpp"
#include "velun/core/commands.hpp"
#include "velun/plugins/updater.hpp"

namespace ludrin {
namespace up = velun::plugins::updater;

namespace {

// True while one download_and_install_update call is past its mode check; a second call is refused
// rather than queued.
std::atomic<bool> g_installing{false};

// Throws when the updater cannot be set up, so both callers wrap it in a try. Only the install
// path passes a `before_exit`, which stops the backend.
up::Updater build_updater(velun::AppHandle& app, std::function<void()> before_exit = {}) {
  return up::Updater(up::read_settings(app.plugin_config("updater"), std::string(config::kMainProgram)),
                     app.info().version, std::move(before_exit));
}

// Null stands for disabled, not configured, check failed and up to date alike; only the log tells
// them apart. An object comes back only when there is a release.
velun::Reply check_for_update(velun::CommandContext& ctx) {
  auto& app = ctx.app();
  if (read_update_mode_info(app).mode == UpdateMode::Disabled) {
    add_log("🔕 Update check skipped — update mode is disabled");
    return nullptr;
  }
  add_log("🔍 Checking for updates...");
  const std::string current = app.info().version;
  std::optional<up::Updater> updater;
  try {
    updater.emplace(build_updater(app));
  } catch (const std::exception& e) {
    add_log(std::string("⚠️ Updater not available (plugin not configured?): ") + e.what());
    return nullptr;
  }
  std::optional<up::Release> release;
  try {
    release = updater->check();
  } catch (const std::exception& e) {
    add_log(std::string("⚠️ Update check failed: ") + e.what());
    return nullptr;
  }
  if (!release) {
    add_log("✅ App is up to date");
    return nullptr;
  }
  add_log("✅ Update available: " + current + " → " + release->version);
  velun::ordered_json info;
  info["version"] = release->version;
  info["currentVersion"] = current;
  // Missing notes become an explicit null, so the key is present in each answer.
  info["releaseNotes"] = release->notes ? velun::ordered_json(*release->notes) : velun::ordered_json(nullptr);
  return info;
}

velun::Reply download_and_install_update(velun::CommandContext& ctx) {
  auto& app = ctx.app();
  add_log("📥 Starting update download and install...");
  // The administrator's "disabled" stops installing as well as checking.
  if (read_update_mode_info(app).mode == UpdateMode::Disabled) {
    const std::string msg = "Updates are turned off (update mode is disabled)";
    add_log("🔕 " + msg);
    return velun::Reply::error(msg);
  }
  bool expected = false;
  // Test and set in one step, so of two simultaneous calls exactly one goes on.
  if (!g_installing.compare_exchange_strong(expected, true))
    return velun::Reply::error("An update is already being installed");
  // Declared only after the flag was won, so a refused call cannot clear it for the running one.
  // It resets the flag on each way out below, exceptions and success included.
  struct FlagReset {
    ~FlagReset() { g_installing = false; }
  } release_flag;

  std::optional<up::Updater> updater;
  try {
    updater.emplace(build_updater(app, [] { backend::cleanup_backend(); }));
  } catch (const std::exception& e) {
    const std::string msg = std::string("Updater plugin unavailable: ") + e.what();
    add_log("⚠️ " + msg);
    return velun::Reply::error(msg);
  }
  std::optional<up::Release> release;
  try {
    // Checks again instead of relying on an earlier check_for_update, so the release installed is
    // the one offered now.
    release = updater->check();
  } catch (const std::exception& e) {
    return velun::Reply::error(e.what());
  }
  if (!release) return velun::Reply::error("No update is currently available");

  add_log("📥 Downloading version " + release->version + "...");
  std::mutex counter_mutex;
  std::uint64_t downloaded = 0;
  try {
    updater->download_and_install(
        *release,
        [&](std::size_t chunk, std::optional<std::uint64_t> total) {
          // Held through the emit as well as the addition, so the totals reach the pages in rising
          // order.
          std::lock_guard lock(counter_mutex);
          downloaded += chunk;
          // A failed progress event is dropped here; let through, the exception would leave the
          // callback and could end the download.
          try {
            app.emit("update-download-progress", update_progress(downloaded, total));
          } catch (...) {
          }
        },
        [&] {
          add_log("✅ Download finished, applying update...");
          try {
            app.emit("update-download-finished", nullptr);
          } catch (...) {
          }
        });
  } catch (const std::exception& e) {
    const std::string msg = std::string("Update installation failed: ") + e.what();
    add_log("❌ " + msg);
    return velun::Reply::error(msg);
  }
  add_log("✅ Update installed — waiting for restart");
  app.emit("update-ready-to-restart", nullptr);
  return nullptr;
}

velun::Reply restart_app(velun::CommandContext& ctx) {
  add_log("🔄 Restarting app to apply update...");
  // Comes before exec_program because a successful start does not return, and nothing after it
  // would run.
  backend::cleanup_backend();
  const auto settings = up::read_settings(ctx.app().plugin_config("updater"), std::string(config::kMainProgram));
  // An empty configured folder means the folder of the running program; can_install_updates
  // applies the same rule, so both speak of the same place.
  const auto dir = settings.install_dir.empty() ? up::running_program_dir() : settings.install_dir;
  const std::string failure = up::exec_program(dir, settings.program_name);
  // Only reached when the new program could not be started.
  add_log("❌ Restart failed: " + failure);
  return velun::Reply::error(failure);
}

// Whether this copy can update itself, and why not. "configured" is false for a build without an
// update-signature key: such a build never checks, and the interface says so instead of "up to date".
velun::Reply can_install_updates(velun::CommandContext& ctx) {
  const auto settings = up::read_settings(ctx.app().plugin_config("updater"), std::string(config::kMainProgram));
  const auto check = up::check_install_dir(settings.install_dir.empty() ? up::running_program_dir() : settings.install_dir);
  // Both the key and at least one endpoint are required.
  const bool configured = !settings.pubkey.empty() && !settings.endpoints.empty();
  const bool can = configured && check.can_install;
  velun::ordered_json out;
  out["canInstall"] = can;
  // The missing configuration is named ahead of a folder problem, so `reason` carries the folder's
  // text only in a configured build.
  out["reason"] = can ? velun::ordered_json(nullptr)
                      : velun::ordered_json(configured ? check.reason : std::string("Updates are not configured in this build"));
  out["installDir"] = check.install_dir.empty() ? velun::ordered_json(nullptr) : velun::ordered_json(check.install_dir.string());
  out["configured"] = configured;
  return out;
}

}  // namespace

velun::ordered_json update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  velun::ordered_json p;
  p["downloaded"] = downloaded;
  p["total"] = total ? velun::ordered_json(*total) : velun::ordered_json(nullptr);
  double percent = 0.0;
  // A total of 0 is treated like an unknown one, which avoids dividing by zero. 50 of 200 gives
  // 25.0, and 300 of 200 is held at 100.0.
  if (total && *total > 0) percent = std::clamp(static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0, 0.0, 100.0);
  p["percent"] = percent;
  return p;
}

// The two commands that look for a release are async; the others answer synchronously, and
// restart_app returns only when it failed.
void register_updater_commands(velun::CommandRegistry& commands) {
  commands.async("check_for_update", check_for_update);
  commands.async("download_and_install_update", download_and_install_update);
  commands.sync("restart_app", restart_app);
  commands.sync("get_app_version",
                [](velun::CommandContext& ctx) -> velun::Reply { return ctx.app().info().version; });
  commands.sync("can_install_updates", can_install_updates);
}

}  // namespace ludrin
