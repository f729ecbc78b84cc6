/*
 * Starts a child with both output streams on pipes and turns what it writes into line events.
 * spawn prepares pipes, environment and arguments, then a detached thread per child polls the
 * pipes, reaps the process, sends Terminated and last of all marks Done, which wait blocks on.
 * kill only signals; reaping stays with that thread.
 */
#include "velun/plugins/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "velun/core/system_error.hpp"

extern char** environ;

namespace velun::process {

// Shared by Child and its reader thread, so the thread can still mark the end after the last Child
// handle is gone.
struct Done {
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
};

// Dropping the last handle neither kills the process nor waits for it; the detached thread goes on
// reading and reaps it.
Child::~Child() = default;

bool Child::kill() {
  std::lock_guard lock(mutex_);
  if (reaped_) return false;
  return ::kill(pid_, SIGKILL) == 0;
}

// finished is set after on_event has returned for Terminated, so a call from inside on_event would
// block forever.
void Child::wait() {
  std::unique_lock lock(done_->mutex);
  done_->cv.wait(lock, [&] { return done_->finished; });
}

namespace {

// Sends each complete line and keeps the unfinished rest for the next chunk: "a\r\nb" sends "a"
// and leaves "b", which goes out only with flush, at the end of the stream.
void split_lines(std::string& buffer, Event::Kind kind, const std::function<void(const Event&)>& on_event, bool flush) {
  std::size_t start = 0;
  for (std::size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = buffer.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    on_event(Event{kind, std::move(line), std::nullopt, std::nullopt});
  }
  buffer.erase(0, start);
  if (flush && !buffer.empty()) {
    on_event(Event{kind, std::move(buffer), std::nullopt, std::nullopt});
    buffer.clear();
  }
}

}  // namespace

std::shared_ptr<Child> spawn(const Spec& spec, std::function<void(const Event&)> on_event, std::string& error) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = spec.program + ": " + os_error_text(errno);
    return nullptr;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = spec.program + ": " + os_error_text(errno);
    ::close(out[0]);
    ::close(out[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 leaves close-on-exec off on the copies, so the child keeps 1 and 2 while the original
  // pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());

  std::map<std::string, std::string> env;
  if (!spec.clear_env)
    for (char** e = environ; e && *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      // Split at the first '=' only: A=b=c gives A the value b=c.
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
  for (const auto& [k, v] : spec.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // These pointers reach into env_strings and args, so neither may change before the spawn call.
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{spec.program};
  args.insert(args.end(), spec.args.begin(), spec.args.end());
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent's write ends are closed next; with one left open, the reader would never see end of
  // file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawnp returns its error code, so the text comes from rc and not from errno.
  if (rc != 0) {
    error = spec.program + ": " + os_error_text(rc);
    ::close(out[0]);
    ::close(err[0]);
    return nullptr;
  }
  auto child = std::shared_ptr<Child>(new Child());
  child->pid_ = pid;
  child->done_ = std::make_shared<Done>();
  std::weak_ptr<Child> weak = child;
  auto done = child->done_;
  std::thread([pid, fd_out = out[0], fd_err = err[0], on_event = std::move(on_event), weak, done] {
    std::string buffers[2];
    pollfd fds[2] = {{fd_out, POLLIN, 0}, {fd_err, POLLIN, 0}};
    int open_count = 2;
    char chunk[8192];
    while (open_count > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
        auto kind = i == 0 ? Event::Kind::Stdout : Event::Kind::Stderr;
        if (n > 0) {
          buffers[i].append(chunk, static_cast<std::size_t>(n));
          split_lines(buffers[i], kind, on_event, false);
        } else if (n == 0 || errno != EINTR) {
          split_lines(buffers[i], kind, on_event, true);
          ::close(fds[i].fd);
          // poll skips negative descriptors, so the other stream can go on alone.
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
    // Reaping starts after the pipe loop, so output comes before Terminated. A descendant that
    // still holds a pipe open delays both.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (auto c = weak.lock()) {
      std::lock_guard lock(c->mutex_);
      c->reaped_ = true;
    }
    Event end{Event::Kind::Terminated, {}, std::nullopt, std::nullopt};
    if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    on_event(end);
    std::lock_guard lock(done->mutex);
    done->finished = true;
    done->cv.notify_all();
  }).detach();
  return child;
}

}  // namespace velun::process
