// Child processes: spawn a program with piped standard streams, read its output as line events
// in the order they arrive, learn how it ended, kill it.
//
// Every descriptor the parent opens here is close-on-exec, and the child starts with only its
// three standard streams open: nothing else of the parent leaks into it.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velun::process {

struct Command {
  std::filesystem::path program;  // run as given (no PATH search)
  std::vector<std::string> args;  // without the program itself
  std::optional<std::filesystem::path> working_dir;
  // Added to (and overriding) the inherited environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
};

struct Event {
  enum class Kind {
    Stdout,      // `data`: one line, with its line feed when it had one
    Stderr,      // `data`: one line, with its line feed when it had one
    Error,       // `data`: a message from this layer (e.g. the child could not be waited for)
    Terminated,  // `code`: exit status; `signal`: the signal that ended it (then no code)
  };
  Kind kind = Kind::Stdout;
  std::string data;
  std::optional<int> code;
  std::optional<int> signal;
};

namespace detail {
struct Shared;
}

// The events of one child, in order. Ends after `Terminated` (or after an `Error` when the
// child could not be waited for). Safe to hand to another thread; one reader at a time.
class EventStream {
 public:
  explicit EventStream(std::shared_ptr<detail::Shared> shared) : shared_(std::move(shared)) {}
  // Blocks for the next event; nothing once the stream has ended.
  std::optional<Event> next();

 private:
  std::shared_ptr<detail::Shared> shared_;
};

// The handle of a running child. Dropping it closes the pipe to the child's standard input;
// the child itself goes on.
class Child {
 public:
  explicit Child(std::shared_ptr<detail::Shared> shared) : shared_(std::move(shared)) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const;
  // SIGKILL, unless the child has already been reaped (so a reused pid is never hit).
  // Answers 0 or the errno of the failure.
  int kill();
  // True once the child has ended (it may not be reaped yet).
  bool has_exited() const;

 private:
  std::shared_ptr<detail::Shared> shared_;
};

struct Spawned {
  std::unique_ptr<Child> child;
  std::unique_ptr<EventStream> events;
  int error = 0;  // errno of a failed spawn; then child and events are empty
};

// Lines longer than this arrive in pieces of this size.
inline constexpr std::size_t kMaxLine = 64 * 1024;

Spawned spawn(const Command& command);

}  // namespace velun::process
