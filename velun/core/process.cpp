#include "velun/core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace velun::process {
namespace detail {

// What the handle, the stream and the two helper threads of one child share.
struct Shared {
  pid_t pid = -1;
  int stdin_fd = -1;

  std::mutex mutex;  // guards everything below
  std::condition_variable cv;
  std::deque<Event> queue;
  bool ended = false;    // no event follows those in the queue
  bool exited = false;   // the child has ended (seen without reaping it)
  bool reaped = false;   // its pid may belong to someone else now

  void push(Event e) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(e));
    }
    cv.notify_all();
  }
  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    cv.notify_all();
  }
};

}  // namespace detail

namespace {
using detail::Shared;

// A descriptor pair of a pipe, both ends close-on-exec and above the standard streams, so
// the child's dup2 onto 0-2 never lands on itself (dup2 onto itself keeps close-on-exec).
struct Pipe {
  int read = -1;
  int write = -1;
};

int lift_fd(int fd) {
  if (fd > 2) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  errno = err;
  return lifted;
}

int make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read = lift_fd(fds[0]);
  p.write = lift_fd(fds[1]);
  if (p.read < 0 || p.write < 0) {
    int err = errno;
    if (p.read >= 0) ::close(p.read);
    if (p.write >= 0) ::close(p.write);
    return err;
  }
  return 0;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The inherited environment with the added names replaced, then the added pairs in order.
std::vector<std::string> build_env(const Command& command) {
  std::set<std::string> added;
  for (const auto& [name, value] : command.env) added.insert(name);
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (added.count(entry.substr(0, eq))) continue;
    out.push_back(std::move(entry));
  }
  for (const auto& [name, value] : command.env) out.push_back(name + "=" + value);
  return out;
}

// Cuts a stream into line events.
struct LineSplitter {
  Event::Kind kind;
  std::string pending;

  void feed(const char* data, std::size_t n, Shared& shared) {
    pending.append(data, n);
    std::size_t start = 0;
    for (;;) {
      auto nl = pending.find('\n', start);
      if (nl == std::string::npos) {
        if (pending.size() - start >= kMaxLine) {
          shared.push({kind, pending.substr(start, kMaxLine), {}, {}});
          start += kMaxLine;
          continue;
        }
        break;
      }
      shared.push({kind, pending.substr(start, nl + 1 - start), {}, {}});
      start = nl + 1;
    }
    pending.erase(0, start);
  }
  void flush(Shared& shared) {
    if (!pending.empty()) shared.push({kind, std::move(pending), {}, {}});
    pending.clear();
  }
};

// Reads what the descriptor has now. Answers false on end of stream (or a read error).
bool read_available(int fd, LineSplitter& splitter, Shared& shared) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      splitter.feed(buffer, static_cast<std::size_t>(n), shared);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Blocks until the child has ended, without reaping it, then wakes the reader.
void wait_for_exit(std::shared_ptr<Shared> shared, int wake_fd) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(shared->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->exited = true;
  }
  char byte = 1;
  while (::write(wake_fd, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(wake_fd);
}

// Relays the output until the child has ended, then everything it left in the pipes, then
// its termination. A grandchild holding the pipes open does not delay the termination.
void read_output(std::shared_ptr<Shared> shared, int out_fd, int err_fd, int wake_fd) {
  LineSplitter out{Event::Kind::Stdout, {}};
  LineSplitter err{Event::Kind::Stderr, {}};
  bool exited = false;
  while (!exited) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents && !read_available(out_fd, out, *shared)) {
      out.flush(*shared);
      close_fd(out_fd);
    }
    if (fds[1].revents && !read_available(err_fd, err, *shared)) {
      err.flush(*shared);
      close_fd(err_fd);
    }
    if (fds[2].revents) exited = true;
  }
  // Whatever the child wrote before it ended is in the pipes already.
  if (out_fd >= 0) read_available(out_fd, out, *shared);
  if (err_fd >= 0) read_available(err_fd, err, *shared);
  out.flush(*shared);
  err.flush(*shared);
  close_fd(out_fd);
  close_fd(err_fd);
  close_fd(wake_fd);

  int status = 0;
  pid_t reaped;
  {
    std::lock_guard lock(shared->mutex);
    do {
      reaped = ::waitpid(shared->pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    shared->reaped = true;
  }
  if (reaped < 0) {
    int e = errno;
    shared->push({Event::Kind::Error, std::string("cannot wait for the child: ") + std::strerror(e), {}, {}});
  } else {
    Event t{Event::Kind::Terminated, {}, {}, {}};
    if (WIFEXITED(status)) t.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) t.signal = WTERMSIG(status);
    shared->push(std::move(t));
  }
  shared->end();
}

}  // namespace

std::optional<Event> EventStream::next() {
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait(lock, [&] { return !shared_->queue.empty() || shared_->ended; });
  if (shared_->queue.empty()) return std::nullopt;
  Event e = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return e;
}

Child::~Child() {
  std::lock_guard lock(shared_->mutex);
  close_fd(shared_->stdin_fd);
}

pid_t Child::pid() const { return shared_->pid; }

int Child::kill() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->reaped) return ESRCH;
  return ::kill(shared_->pid, SIGKILL) == 0 ? 0 : errno;
}

bool Child::has_exited() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->exited;
}

Spawned spawn(const Command& command) {
  Spawned result;
  Pipe in, out, err, wake;
  auto close_all = [&] {
    for (Pipe* p : {&in, &out, &err, &wake}) {
      close_fd(p->read);
      close_fd(p->write);
    }
  };
  for (Pipe* p : {&in, &out, &err, &wake}) {
    if (int e = make_pipe(*p)) {
      close_all();
      result.error = e;
      return result;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  if (command.working_dir) posix_spawn_file_actions_addchdir_np(&actions, command.working_dir->c_str());
  // Descriptors someone else opened without close-on-exec stay behind too.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A clean signal state: the caller's thread may block or ignore signals the child needs.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_s;
  argv_s.push_back(command.program.string());
  argv_s.insert(argv_s.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = build_env(command);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    result.error = rc;
    return result;
  }

  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  for (int fd : {out.read, err.read}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  auto shared = std::make_shared<Shared>();
  shared->pid = pid;
  shared->stdin_fd = in.write;
  std::thread(wait_for_exit, shared, wake.write).detach();
  std::thread(read_output, shared, out.read, err.read, wake.read).detach();
  result.child = std::make_unique<Child>(shared);
  result.events = std::make_unique<EventStream>(shared);
  return result;
}

}  // namespace velun::process
