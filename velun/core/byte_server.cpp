/*
 * Serves parked payloads over HTTP on 127.0.0.1. offer and expect_upload store an entry under a
 * random token and return its URL. The accept thread gives each connection its own thread, where
 * serve takes the entry back out and either sends the bytes or receives a body and runs the call.
 * These threads share the parked entries, the connection list and the stopping flag under mutex_.
 * The accept thread also drops expired entries and joins finished connection threads.
 */
#include "velun/core/byte_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <stdexcept>

#include "velun/core/buffer.hpp"
#include "velun/core/log.hpp"

namespace velun {
namespace {

// Checked before each read of up to 4096 bytes, so a head may still complete in a buffer of up to
// 16384 + 4096 = 20480 bytes.
constexpr std::size_t kMaxHeader = 16 * 1024;
constexpr std::size_t kMaxConnections = 64;
// Bounds one blocked send or body recv, not the whole transfer, so a large body that keeps moving
// is not cut off.
constexpr int kSocketTimeoutSeconds = 30;
// A connection that sends no request head within this time is closed: idle connections held
// open by any local process must not crowd out the page's transfers.
constexpr int kIdleTimeoutSeconds = 5;

struct Request {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string rest;                             // body bytes read along with the header
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Reads and parses the request head; nothing on a malformed or oversized one.
std::optional<Request> read_head(int fd) {
  std::string buffer;
  char chunk[4096];
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeader) return std::nullopt;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  Request r;
  // The last recv may have run past the blank line; those body bytes are kept because the socket
  // will not deliver them again.
  r.rest = buffer.substr(end + 4);
  std::size_t line_end = buffer.find("\r\n");
  std::string line = buffer.substr(0, line_end);
  // Splits at the first and last space: in "GET /bytes/ab HTTP/1.1" they are at 3 and 13, so the
  // method is "GET" and the target is the 9 characters from 4. A single space makes both equal and
  // is refused.
  auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1 || line.compare(sp2 + 1, 5, "HTTP/") != 0) return std::nullopt;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end + 2;
  while (pos < end) {
    std::size_t next = buffer.find("\r\n", pos);
    std::string header = buffer.substr(pos, next - pos);
    // Only the first colon splits, so an Origin value keeps the colons in its scheme and port. A
    // repeated header overwrites the earlier one.
    auto colon = header.find(':');
    if (colon == std::string::npos) return std::nullopt;
    r.headers[lower(trim(header.substr(0, colon)))] = trim(header.substr(colon + 1));
    pos = next + 2;
  }
  return r;
}

bool send_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that could end the process.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

// One response, then the connection closes. `origin` empty: no CORS headers.
void answer(int fd, int status, const std::string& origin, const std::string& type, const void* body, std::size_t size,
            const std::string& extra = {}) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" +
                     "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  if (!type.empty()) head += "Content-Type: " + type + "\r\n";
  if (!origin.empty()) head += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
  head += extra + "\r\n";
  if (send_all(fd, head.data(), head.size()) && size > 0) send_all(fd, body, size);
}

void answer_text(int fd, int status, const std::string& origin, const std::string& text) {
  answer(fd, status, origin, "text/plain; charset=utf-8", text.data(), text.size());
}

}  // namespace

HttpReply http_reply(const Reply& r) {
  auto text = [](const std::string& s) { return std::make_shared<const Bytes>(s.begin(), s.end()); };
  if (r.is_error()) return {400, "text/plain; charset=utf-8", text(r.message())};
  if (r.is_bytes()) return {200, "application/octet-stream", r.data()};
  // Values go out as their own text so answers with a fixed key order keep it.
  return {200, "application/json", text(r.value_text())};
}

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  std::size_t filled = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so it is repeated until raw is
  // full; otherwise the tail would stay zero.
  while (filled < bytes) {
    ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

ByteServer::ByteServer(Options options, UploadHandler on_upload)
    : options_(std::move(options)), on_upload_(std::move(on_upload)) {}

// stopping_ is set first, so park and the accept loop refuse from then on, and shutting the
// sockets down wakes threads blocked in recv or send. The accept thread is joined before
// reap(true), because it alone adds connections and the final reap must see them all. The
// descriptors it polls are closed last.
ByteServer::~ByteServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& c : connections_)
      if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
  }
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  reap(true);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool ByteServer::start() {
  std::lock_guard lock(start_mutex_);
  // The first attempt settles the outcome, success or failure; concurrent first callers wait on
  // start_mutex_ and then read it here.
  if (tried_) return listen_fd_ >= 0;
  tried_ = true;
  if (options_.origins.empty()) return false;  // nobody could be served
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    log::warn("velun::bytes", std::string("the loopback byte server could not start: ") + std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    close(fd);
    return false;
  }
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

std::optional<std::string> ByteServer::park(Parked entry, const char* path) {
  if (!start()) return std::nullopt;
  std::string token = random_token();
  entry.expires = std::chrono::steady_clock::now() + options_.ttl;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return std::nullopt;
    // Connections past their head and not yet done count as busy, including those waiting for a
    // command's reply or draining. With 64 of them nothing is parked and the caller gets no URL.
    const auto busy = std::count_if(connections_.begin(), connections_.end(),
                                    [](const Connection& c) { return !c.idle && !c.done; });
    if (static_cast<std::size_t>(busy) >= kMaxConnections) return std::nullopt;
    parked_.emplace(token, std::move(entry));
  }
  return "http://127.0.0.1:" + std::to_string(port_) + path + token;
}

std::optional<std::string> ByteServer::offer(const std::string& label, std::shared_ptr<const Bytes> bytes) {
  Parked entry;
  entry.window_label = label;
  entry.bytes = std::move(bytes);
  return park(std::move(entry), "/bytes/");
}

std::optional<std::string> ByteServer::expect_upload(Invocation call) {
  Parked entry;
  // Copied before call is moved from on the next line; forget_window matches on it.
  entry.window_label = call.window_label;
  entry.call = std::move(call);
  return park(std::move(entry), "/invoke/");
}

std::optional<ByteServer::Parked> ByteServer::take(const std::string& token, bool upload) {
  std::lock_guard lock(mutex_);
  auto it = parked_.find(token);
  // A token used with the wrong kind of request stays parked for the right one.
  if (it == parked_.end() || it->second.call.has_value() != upload) return std::nullopt;
  Parked entry = std::move(it->second);
  // Erased under the same lock as the lookup, so of two requests with one token only one gets the
  // entry; an expired entry is dropped as well.
  parked_.erase(it);
  if (entry.expires < std::chrono::steady_clock::now()) return std::nullopt;
  return entry;
}

void ByteServer::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(parked_, [&](const auto& e) { return e.second.window_label == label; });
}

std::size_t ByteServer::parked() const {
  std::lock_guard lock(mutex_);
  return parked_.size();
}

void ByteServer::sweep() {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  std::erase_if(parked_, [&](const auto& e) { return e.second.expires < now; });
}

void ByteServer::reap(bool all) {
  std::list<Connection> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // splice moves the node into finished, so its successor is taken first. The Connection keeps
      // its address, which its serve thread still holds.
      auto next = std::next(it);
      if (all || it->done) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  // Joined without the lock: serve takes mutex_ as its last step, so joining while holding it
  // would deadlock.
  for (auto& c : finished) c.thread.join();
}

void ByteServer::accept_loop() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    // The one-second timeout keeps sweep and reap running when nobody connects.
    int n = poll(fds, 2, 1000);
    if (fds[1].revents) return;
    sweep();
    reap(false);
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval idle_timeout{kIdleTimeoutSeconds, 0};
    timeval timeout{kSocketTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle_timeout, sizeof idle_timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::lock_guard lock(mutex_);
    if (!stopping_ && connections_.size() >= kMaxConnections) {
      // Full: an idle connection makes room (its thread sees the end and finishes).
      for (auto& c : connections_)
        if (c.idle && !c.done && c.fd >= 0) {
          ::shutdown(c.fd, SHUT_RDWR);
          // Keeps the next full round from picking this one again; until its thread finishes it
          // counts as busy in park.
          c.idle = false;
          break;
        }
    }
    // Connections just shut down stay listed until reaped, so the list may exceed 64; 128 is the
    // hard cap. The stopping_ check catches a socket accepted just as the destructor began, which
    // its shutdown pass did not see.
    if (stopping_ || connections_.size() >= 2 * kMaxConnections) {
      close(fd);
      continue;
    }
    auto& c = connections_.emplace_back();
    c.fd = fd;
    c.thread = std::thread([this, fd, self = &c] { serve(fd, self); });
  }
}

void ByteServer::serve(int fd, Connection* self) {
  // The request is handled in a lambda called on the spot, so each early return still reaches the
  // graceful close below.
  [&] {
    auto request = read_head(fd);
    {
      std::lock_guard lock(mutex_);
      self->idle = false;
    }
    if (!request) {
      answer_text(fd, 431, {}, "malformed request");
      return;
    }
    timeval timeout{kSocketTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto origin_it = request->headers.find("origin");
    const std::string origin = origin_it == request->headers.end() ? "" : origin_it->second;
    // Checked before take, as is OPTIONS below, so neither a foreign origin nor a preflight uses
    // up the token.
    if (origin.empty() ||
        std::find(options_.origins.begin(), options_.origins.end(), origin) == options_.origins.end()) {
      answer_text(fd, 403, {}, "origin not allowed");
      return;
    }
    if (request->method == "OPTIONS") {
      answer(fd, 204, origin, {}, nullptr, 0,
             "Access-Control-Allow-Methods: GET, POST\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
             "Access-Control-Max-Age: 600\r\n");
      return;
    }
    const bool upload = request->method == "POST" && request->target.rfind("/invoke/", 0) == 0;
    const bool download = request->method == "GET" && request->target.rfind("/bytes/", 0) == 0;
    if (!upload && !download) {
      answer_text(fd, 404, origin, "unknown path");
      return;
    }
    // From here the token is spent: a POST refused below for its length cannot be retried at the
    // same URL.
    auto entry = take(request->target.substr(upload ? 8 : 7), upload);
    if (!entry) {
      answer_text(fd, 404, origin, upload ? "no such call" : "no such byte reply");
      return;
    }
    if (download) {
      answer(fd, 200, origin, "application/octet-stream", entry->bytes->data(), entry->bytes->size());
      return;
    }
    auto length_it = request->headers.find("content-length");
    if (length_it == request->headers.end()) {
      answer_text(fd, 411, origin, "a byte body needs a Content-Length");
      return;
    }
    std::uint64_t length = 0;
    try {
      length = std::stoull(length_it->second);
    } catch (...) {
      answer_text(fd, 400, origin, "bad Content-Length");
      return;
    }
    // The command's own limit is checked before a byte of the body is taken in.
    const auto& limit = entry->call->body_limit;
    if (length > options_.max_upload || (limit && length > limit->bytes)) {
      answer_text(fd, 413, origin, limit && length > limit->bytes ? limit->refusal : std::string("byte body too large"));
      return;
    }
    if (request->rest.size() > length) {
      answer_text(fd, 400, origin, "more bytes than the Content-Length");
      return;
    }
    Invocation call = std::move(*entry->call);
    call.body = large_buffer(length);
    // The part read with the head goes first and recv continues behind it: with a length of 1000
    // and 300 bytes in rest, the loop asks for the remaining 700.
    std::memcpy(call.body.data(), request->rest.data(), request->rest.size());
    for (std::size_t got = request->rest.size(); got < length;) {
      ssize_t n = recv(fd, call.body.data() + got, length - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the page went away
      got += static_cast<std::size_t>(n);
    }
    call.has_body = true;
    // Shared because std::function needs a copyable callable, and because the resolver may still
    // be called after this thread has given up on stopping_.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    on_upload_(std::move(call), [promise](Reply r) { promise->set_value(std::move(r)); });
    // Waits in 200 ms steps so that shutdown is noticed even when the command has not answered.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    HttpReply reply = http_reply(future.get());
    answer(fd, reply.status, origin, reply.type, reply.body->data(), reply.body->size());
  }();
  // Close gracefully: a page still sending a refused body must get to read the answer, not a
  // reset connection. Whatever else it sends is discarded.
  shutdown(fd, SHUT_WR);
  timeval drain_timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &drain_timeout, sizeof drain_timeout);
  char sink[64 * 1024];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  std::lock_guard lock(mutex_);
  // Closed and cleared under the lock, so the destructor and accept_loop cannot shut down a
  // descriptor number that the system has since given to something else.
  close(fd);
  self->fd = -1;
  self->done = true;
}

}  // namespace velun
