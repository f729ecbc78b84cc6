// The application's resource folder: "resources" beside the executable (or one level up, as
// in the build tree), else the installed one.
#pragma once
#include <filesystem>
#include <optional>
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

// Why a folder may not hold code we run: nothing when it is a folder owned by this user or
// root and writable by neither group nor others (a planted runtime must not be started).
std::optional<std::string> untrusted_folder(const std::filesystem::path& folder);

// The first trusted candidate for an executable at `exe`.
ResourceDirLookup resource_dir_for(const std::filesystem::path& exe, const std::filesystem::path& installed);

// The same for this process's own executable.
ResourceDirLookup resource_dir(const std::filesystem::path& installed);

}  // namespace velun
