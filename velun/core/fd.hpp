// Small helpers over plain file descriptors and files.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace velun {

// Writes all of `data` to `fd`, retrying short writes and interruptions; false with errno set.
bool write_all(int fd, const std::string& data);

// mkdir -p; folders it creates are owner-only (0700). Answers 0 or errno.
int create_private_dirs(const std::filesystem::path& dir);

// The whole file, or nothing with `error` set.
std::optional<std::string> read_file(const std::filesystem::path& path, int& error);

// Copies a file we could not use to "<name>.unreadable-<time>[-n]" (owner-only, never over an
// existing file) so that replacing it loses nothing. False when no copy could be made.
bool keep_unreadable_copy(const std::filesystem::path& path);

}  // namespace velun
