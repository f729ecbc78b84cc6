// Publishing a staged result: a complete file written as "<name>.tmp" beside its destination
// gets its final name in one step, and a file already at the destination is never replaced.
#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace velun {
class CommandRegistry;
}

namespace ludrin::disk {

inline constexpr const char* kInvalidStagingFile = "Invalid processing staging file";

// The system calls publishing needs; each answers 0 or an errno value.
struct PublishCalls {
  std::function<int(const std::string& from, const std::string& to)> rename_noreplace;
  std::function<int(const std::string& from, const std::string& to)> link;
  std::function<int(const std::string& path)> unlink;
  static PublishCalls system();
};

class Publisher {
 public:
  explicit Publisher(PublishCalls calls = PublishCalls::system()) : calls_(std::move(calls)) {}

  // Nothing on success, else "Invalid processing staging file" or the system error text. The
  // staging file is left where it was by every failure: a result is never lost.
  std::optional<std::string> publish(const std::string& temporary, const std::string& path);

  // Whether the exclusive rename has been reported missing (later calls link and unlink).
  bool rename_unsupported() const { return no_exclusive_rename_.load(); }

 private:
  int move_without_replacing(const std::string& from, const std::string& to);

  PublishCalls calls_;
  std::atomic<bool> no_exclusive_rename_{false};
};

// `publish_processing_file` (sync).
void register_publish_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::disk
