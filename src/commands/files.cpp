#include "src/commands/files.hpp"

#include <mutex>

#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin {
namespace {

// One list for the whole process. Lines are logged while the lock is held; the log takes only
// its own lock, which therefore always comes after this one.
struct OpenedFiles {
  std::mutex mutex;
  std::vector<std::string> paths;
};

OpenedFiles& OPENED_FILES() {
  static OpenedFiles list;
  return list;
}

}  // namespace

void add_opened_file(const std::string& path) {
  auto& list = OPENED_FILES();
  std::lock_guard lock(list.mutex);
  list.paths.push_back(path);
  add_log("📂 File stored for later retrieval: " + path);
}

std::vector<std::string> get_opened_files() {
  auto& list = OPENED_FILES();
  std::lock_guard lock(list.mutex);
  std::vector<std::string> copy = list.paths;
  add_log("📂 Returning " + std::to_string(copy.size()) + " opened file(s)");
  return copy;
}

std::vector<std::string> pop_opened_files() {
  auto& list = OPENED_FILES();
  std::lock_guard lock(list.mutex);
  std::vector<std::string> copy = list.paths;
  list.paths.clear();  // keeps the allocated storage for the next arrivals
  add_log("📂 Returning and clearing " + std::to_string(copy.size()) + " opened file(s)");
  return copy;
}

void clear_opened_files() {
  auto& list = OPENED_FILES();
  std::lock_guard lock(list.mutex);
  list.paths.clear();
  add_log("📂 Cleared opened files");
}

void register_files_commands(velun::CommandRegistry& commands) {
  commands.async("get_opened_files", [](velun::CommandContext&) -> velun::Reply { return get_opened_files(); });
  commands.async("pop_opened_files", [](velun::CommandContext&) -> velun::Reply { return pop_opened_files(); });
  commands.async("clear_opened_files", [](velun::CommandContext&) -> velun::Reply {
    clear_opened_files();
    return nullptr;
  });
}

}  // namespace ludrin
