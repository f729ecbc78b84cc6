// The platform query: which operating system the program was built for.
#pragma once
#include <string_view>

namespace velun {
class CommandRegistry;
}

namespace ludrin {

// "macos", "windows", "linux" or "unknown", fixed when the program is built.
constexpr std::string_view desktop_os() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

// `get_desktop_os` (sync): the value above as a JSON string.
void register_platform_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
