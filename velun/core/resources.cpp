#include "velun/core/resources.hpp"

#include <system_error>

namespace velun {
namespace fs = std::filesystem;

std::vector<fs::path> resource_dir_candidates(const fs::path& exe, const fs::path& installed) {
  const fs::path dir = exe.parent_path();
  std::vector<fs::path> out = {dir / "resources", dir.parent_path() / "resources"};
  if (!installed.empty()) out.push_back(installed);
  return out;
}

ResourceDirLookup resource_dir(const fs::path& installed) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {{}, "cannot find the running executable: " + ec.message()};
  std::string tried;
  for (const auto& candidate : resource_dir_candidates(exe, installed)) {
    if (fs::is_directory(candidate, ec)) return {candidate, {}};
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return {{}, "no resource folder (tried " + tried + ")"};
}

}  // namespace velun
