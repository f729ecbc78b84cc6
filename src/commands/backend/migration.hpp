// The older layout kept the server's files in "<app data>/workspace"; they now live in the
// app data folder itself. Every launch moves what is left there up one level.
#pragma once
#include <filesystem>
#include <string>

namespace ludrin::backend {

// Copies the content of "<app_data>/workspace" into `app_data` and removes the old folder.
// Failures are logged and never stop the launch.
void migrate_legacy_workspace(const std::filesystem::path& app_data);

// Copies a folder tree: files (content and permission bits) replace files of the same name,
// folders merge, anything else (symbolic links included) is skipped. Answers the first
// failure as text, or an empty string.
std::string copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace ludrin::backend
