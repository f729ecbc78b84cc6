// The application's resource folder: "resources" beside the executable (or one level up, as
// in the build tree), else the installed one.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace velun {

struct ResourceDirLookup {
  std::filesystem::path path;
  std::string error;  // empty on success
};

// The folders tried, in order, for an executable at `exe` and an installed resource folder.
std::vector<std::filesystem::path> resource_dir_candidates(const std::filesystem::path& exe,
                                                           const std::filesystem::path& installed);

// The first candidate that is a folder. The executable is this process's own.
ResourceDirLookup resource_dir(const std::filesystem::path& installed);

}  // namespace velun
