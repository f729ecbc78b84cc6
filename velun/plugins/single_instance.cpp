/*
 * Makes a later launch pass its arguments to the instance already running. The plugin first tries
 * send_to_running_instance; if that is acknowledged the launch ends, otherwise InstanceListener
 * binds the socket and serves requests on its own thread. One request is a JSON object ended by
 * the sender's shutdown, answered with a short acknowledgement on the same connection. A lock file
 * in the socket's folder keeps the asking and the listening of two launches apart.
 */
#include "velun/plugins/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "velun/core/log.hpp"
#include "velun/core/message.hpp"
#include "velun/core/system_error.hpp"

namespace velun::plugins {
namespace {

constexpr std::size_t kMaxRequest = 1 << 20;  // 1 MiB of arguments is plenty
constexpr int kTimeoutMs = 5000;
constexpr const char* kAck = "ok\n";

// False when the path and its terminating zero do not fit: with Linux's 108-byte sun_path, 107
// characters pass and 108 are refused.
bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The socket's folder: ours, a real folder, no access for anybody else.
std::optional<std::string> prepare_folder(const std::filesystem::path& folder) {
  // Creates the last folder level only; a missing parent is an error. An existing entry is
  // accepted here and judged by the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + folder.string() + ": " + os_error_text(errno);
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &st) != 0) return "cannot inspect " + folder.string() + ": " + os_error_text(errno);
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return folder.string() + " is not a private folder of this user";
  return std::nullopt;
}

// True also when poll reports only an error or a hang-up; the send or recv that follows then finds
// out which. An interrupted wait starts again with the full time-out.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, timeout_ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (!wait_for(fd, POLLOUT, kTimeoutMs)) return false;
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end the
    // process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer stops sending; false on time-out or when it sends too much.
bool read_all(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  for (;;) {
    // The time-out applies to each wait, not to the whole message.
    if (!wait_for(fd, POLLIN, kTimeoutMs)) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // Checked after the append, so out can pass the limit by up to one buffer before the read is
    // refused.
    if (out.size() > limit) return false;
  }
}

// The kernel supplies the peer's credentials, so this does not rest on anything the peer sends. A
// failed query counts as another user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

int connect_to(const std::filesystem::path& path) {
  sockaddr_un addr{};
  if (!make_address(path, addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::filesystem::path default_instance_socket(const std::string& identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to the /tmp path, which carries the uid so
  // that users do not share a folder.
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / identifier / "instance.sock";
  return std::filesystem::path("/tmp") / (identifier + "-" + std::to_string(::getuid())) / "instance.sock";
}

bool send_to_running_instance(const std::filesystem::path& socket, const LaunchRequest& request) {
  int fd = connect_to(socket);
  if (fd < 0) return false;
  // The listener must be one of ours, too: never hand our arguments to another user.
  bool ok = same_user(fd);
  // Arguments and paths may hold bytes that are not UTF-8; the replace handler substitutes them,
  // where the default handler would throw.
  const std::string message =
      json{{"args", request.args}, {"cwd", request.cwd}}.dump(-1, ' ', false, json::error_handler_t::replace);
  // shutdown marks the end of the request. The listener reads until end of stream, so without it
  // both sides would wait until the time-out.
  ok = ok && write_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
  std::string answer;
  // The listener closes the connection after its answer, which ends this read. Anything but the
  // exact acknowledgement counts as not delivered.
  ok = ok && read_all(fd, answer, 16) && answer == kAck;
  ::close(fd);
  return ok;
}

// fd_, path_ and thread_ are set only once everything has succeeded. After a failure stop
// therefore has no path to unlink, and a socket file belonging to another instance stays in place.
std::optional<std::string> InstanceListener::start(const std::filesystem::path& socket,
                                                   std::function<void(LaunchRequest)> on_request) {
  if (auto error = prepare_folder(socket.parent_path())) return error;
  sockaddr_un addr{};
  if (!make_address(socket, addr)) return "socket path too long: " + socket.string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket: " + os_error_text(errno);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A socket file nobody answers on is left over from an instance that ended (a crash, a
    // kill): take it over at once. Only a listener that accepts the probe keeps it.
    const int bind_error = errno;
    // Only an address already in use can mean a leftover file; other errors are reported at once.
    if (bind_error != EADDRINUSE) {
      ::close(fd);
      return "bind " + socket.string() + ": " + os_error_text(bind_error);
    }
    if (int probe = connect_to(socket); probe >= 0) {
      ::close(probe);
      ::close(fd);
      return "another instance listens at " + socket.string();
    }
    log::info("single-instance", "taking over the stale socket " + socket.string());
    ::unlink(socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::string error = "bind " + socket.string() + ": " + os_error_text(errno);
      ::close(fd);
      return error;
    }
  }
  ::chmod(socket.c_str(), 0600);
  // The pipe exists before the thread starts, since serve polls its read end and stop writes to
  // the other.
  if (::listen(fd, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    std::string error = "listen: " + os_error_text(errno);
    ::close(fd);
    ::unlink(socket.c_str());
    return error;
  }
  fd_ = fd;
  path_ = socket;
  on_request_ = std::move(on_request);
  thread_ = std::thread([this] { serve(); });
  return std::nullopt;
}

void InstanceListener::serve() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before accept, so stop wins over a connection that is waiting. Past this point the
    // event must be on fd_, and accept has something to take or fails.
    if (fds[1].revents) return;
    int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    std::string message;
    std::optional<LaunchRequest> request;
    if (same_user(peer) && read_all(peer, message, kMaxRequest)) {
      // Text that does not parse becomes a null value, which fails is_object and is dropped like
      // any other malformed request.
      auto parsed = parse_json_limited(message).value_or(json());
      if (parsed.is_object() && parsed.value("args", json()).is_array() && parsed.value("cwd", json()).is_string()) {
        LaunchRequest r;
        r.cwd = parsed["cwd"].get<std::string>();
        for (const auto& a : parsed["args"])
          if (a.is_string()) r.args.push_back(a.get<std::string>());
        request = std::move(r);
      }
    }
    if (request) {
      // The handler runs before the acknowledgement, so the sender ends only after its request was
      // taken. A sender that gets no answer starts as an instance of its own.
      on_request_(std::move(*request));
      write_all(peer, kAck);
    } else {
      log::warn("single-instance", "ignored a malformed or foreign launch request");
    }
    ::close(peer);
  }
}

void InstanceListener::stop() {
  // One byte wakes the poll in serve. The join comes before the descriptors are closed, so the
  // thread never polls a closed or reused number. A second call finds nothing left to do.
  if (thread_.joinable()) {
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&fd_, &wake_[0], &wake_[1]})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

SingleInstancePlugin::SingleInstancePlugin(std::filesystem::path socket, LaunchRequest own_launch, Callback callback,
                                           Handover handed_over, std::function<void()> before_listening)
    : socket_(std::move(socket)),
      own_(std::move(own_launch)),
      callback_(std::move(callback)),
      handed_over_(std::move(handed_over)),
      before_listening_(std::move(before_listening)) {
  if (!handed_over_)
    handed_over_ = [] {
      // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output is
      // written out first.
      std::fflush(nullptr);
      std::_Exit(0);
    };
}

void SingleInstancePlugin::initialize(AppHandle& app, const json&) {
  // Asking for a running instance and starting to listen happen under one lock: of two
  // launches started together, the second waits, then finds the first listening and hands over.
  // (Without it both could miss each other and take the socket in turn.)
  int lock = -1;
  // An empty result means the folder is usable. If the folder or the lock file fails, the launch
  // goes on without the lock.
  if (!prepare_folder(socket_.parent_path())) {
    const auto lock_path = socket_.parent_path() / "instance.lock";
    lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0)
      while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  // Holds the lock until initialize returns, by which time the listener is already accepting
  // connections or has failed to start.
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);  // closing releases the lock
    }
  } unlock{lock};
  if (send_to_running_instance(socket_, own_)) {
    handed_over_();
    // Reached when a custom handover returns; this launch must not go on to listen.
    return;
  }
  if (before_listening_) before_listening_();
  // The handler runs on the listener's thread and the queued work on the main thread. Both use
  // this plugin and app, which must outlive them.
  auto error = listener_.start(socket_, [this, &app](LaunchRequest request) {
    // Window work belongs to the main thread; the launch is acknowledged once it is queued there.
    app.backend().post_to_main([this, &app, request = std::move(request)] { callback_(app, request.args, request.cwd); });
  });
  // Without the socket this instance still runs; later launches then run on their own.
  if (error) log::warn("single-instance", "second launches cannot reach this instance: " + *error);
}

}  // namespace velun::plugins
