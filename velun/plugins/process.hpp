// Child processes: spawn with arguments, environment and working folder; stdout and stderr
// arrive line by line, then one Terminated event; the pid is known and the child can be killed.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velun::process {

struct Spec {
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to (or replacing in) the inherited environment
  bool clear_env = false;                  // start from an empty environment
  std::optional<std::string> cwd;
};

struct Event {
  enum class Kind { Stdout, Stderr, Terminated };
  Kind kind;
  std::string line;             // without its line feed (and a trailing carriage return)
  std::optional<int> code;      // Terminated: exit status
  std::optional<int> signal;    // Terminated: the signal that ended it
};

class Child {
 public:
  ~Child();
  pid_t pid() const { return pid_; }
  // SIGKILL unless it already ended. Returns false when it had ended.
  bool kill();
  // Blocks until the Terminated event was delivered.
  void wait();

 private:
  friend std::shared_ptr<Child> spawn(const Spec&, std::function<void(const Event&)>, std::string&);
  pid_t pid_ = -1;
  std::mutex mutex_;
  bool reaped_ = false;
  std::shared_ptr<struct Done> done_;
};

// Events are delivered on one reader thread per child, in order. On failure returns nullptr
// and sets `error` ("{program}: {os error}").
std::shared_ptr<Child> spawn(const Spec& spec, std::function<void(const Event&)> on_event, std::string& error);

}  // namespace velun::process
