/*
 * Decides whether web views composite, from a setting or else from the GPU device folder, and
 * adjusts the environment when they do not.
 */
#include "velun/core/compositing.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace velun::compositing {

bool gpu_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  // Errors land in ec instead of throwing; a missing or unreadable folder ends the loop and gives
  // false.
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

bool enabled(const char* setting, bool (*render_node)()) {
  const std::string value = setting ? setting : "";
  if (value == "on") return true;
  if (value == "off") return false;
  return render_node();
}

void prepare_environment(bool compositing) {
  if (compositing) return;
  for (const auto& [name, value] : kWithoutCompositing) ::setenv(name, value, 0);
}

}  // namespace velun::compositing
