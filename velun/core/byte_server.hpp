// The loopback byte server: large byte payloads between native commands and the page travel
// over plain HTTP on 127.0.0.1 instead of the velun:// scheme, whose responses WebKit pumps
// to the page in 8 KiB blocks (about 10-20 MB/s). The page's own HTTP loader moves them at
// loopback speed.
//
// Every transfer is one-shot: the native side parks a byte reply (or a call waiting for its
// byte body) under an unguessable token and hands the page the URL through the command
// channel. A token is served once, expires after a short time, and only to requests whose
// Origin is one of the application's origins; anything else is refused.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velun/core/commands.hpp"

namespace velun {

// How a command's reply answers an HTTP request on either byte path.
struct HttpReply {
  int status = 200;
  std::string type;
  std::shared_ptr<const Bytes> body;
};
HttpReply http_reply(const Reply& reply);

// `bytes` random bytes from the kernel's CSPRNG (getrandom), as lower-case hex.
std::string random_token(std::size_t bytes = 32);

class ByteServer {
 public:
  struct Options {
    std::vector<std::string> origins;       // Origin header values that are served (exact match)
    std::chrono::milliseconds ttl{30'000};  // how long a token may wait for its request
    std::uint64_t max_upload = std::uint64_t{4} << 30;
  };
  // Runs a call whose body arrived (on a connection thread); answers through the resolver,
  // from any thread.
  using UploadHandler = std::function<void(Invocation, Resolver)>;

  ByteServer(Options options, UploadHandler on_upload);
  ~ByteServer();  // refuses further requests, ends open connections, joins every thread
  ByteServer(const ByteServer&) = delete;
  ByteServer& operator=(const ByteServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and starts serving. Called by the first offer;
  // answers false when the server cannot listen, or has no origin to serve (and does not try
  // again).
  bool start();
  std::uint16_t port() const { return port_; }

  // A byte reply for `window_label`: the URL the page fetches it from (GET), or nothing
  // when the server is not running or every connection is busy with a transfer (the caller
  // then uses the velun:// path).
  std::optional<std::string> offer(const std::string& window_label, std::shared_ptr<const Bytes> bytes);
  // A call whose byte body the page will POST to the returned URL; the reply to that
  // request is the command's reply.
  std::optional<std::string> expect_upload(Invocation call);
  // Drops everything parked for a window that went away.
  void forget_window(const std::string& window_label);
  std::size_t parked() const;

 private:
  struct Parked {
    std::string window_label;
    std::chrono::steady_clock::time_point expires;
    std::shared_ptr<const Bytes> bytes;  // a byte reply, or
    std::optional<Invocation> call;      // a call waiting for its body
  };
  struct Connection {
    std::thread thread;
    int fd = -1;
    bool idle = true;  // still waiting for its request head: closed first when the server is full
    bool done = false;
  };

  std::optional<std::string> park(Parked entry, const char* path);
  std::optional<Parked> take(const std::string& token, bool upload);
  void accept_loop();
  void serve(int fd, Connection* self);
  void sweep();
  void reap(bool all);

  Options options_;
  UploadHandler on_upload_;
  std::mutex start_mutex_;
  bool tried_ = false;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;  // guards everything below
  bool stopping_ = false;
  std::map<std::string, Parked> parked_;
  std::list<Connection> connections_;
};

}  // namespace velun
