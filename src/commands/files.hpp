// The opened-file list: the process-wide hand-over queue for document paths that reach the
// application from outside its pages (command line, open-files requests, second launches,
// native drops, new windows). Pages drain it with `pop_opened_files`.
#pragma once
#include <string>
#include <vector>

namespace velun {
class CommandRegistry;
}

namespace ludrin {

// The event that tells a window that paths wait in the list (payload null).
inline constexpr const char* kFilesChangedEvent = "files-changed";

// Appends `path` exactly as given and logs it. Any thread; never fails.
void add_opened_file(const std::string& path);

// The list's three operations, each atomic with respect to every other.
std::vector<std::string> get_opened_files();
std::vector<std::string> pop_opened_files();
void clear_opened_files();

// `get_opened_files`, `pop_opened_files`, `clear_opened_files` (all async, no arguments).
void register_files_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
