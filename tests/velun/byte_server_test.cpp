/*
 * Exercises the loopback HTTP server that carries large byte payloads between the application and
 * its pages. offer() parks bytes under a one-time download URL, and expect_upload() parks a call
 * whose body arrives by POST and whose reply becomes the response. The tests fetch these URLs with
 * a real HTTP client and check origins, single use, expiry, body limits and idle connections. The
 * Server fixture supplies the handler that uploaded calls reach.
 */
#include "velun/core/byte_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace velun {
namespace {

using namespace std::chrono_literals;

Invocation call_of(std::string command, std::string window_label = "main") {
  Invocation call;
  call.command = std::move(command);
  call.window_label = std::move(window_label);
  call.page_url = "velun://localhost/";
  call.has_body = true;
  return call;
}

constexpr const char* kOrigin = "velun://localhost";

// Tickets live long enough for a busy machine by default; the expiry test gives them a short life.
struct Server {
  explicit Server(std::chrono::milliseconds ttl = 10s)
      : server{ByteServer::Options{.origins = {kOrigin, "http://localhost:5173"}, .ttl = ttl},
               [this](Invocation call, Resolver resolve) {
                 // The call is recorded before the answering thread starts, so a test that has
                 // received the response can find it in calls. The vector has no lock, which works
                 // because the tests send their uploads one at a time.
                 calls.push_back(call);
                 // Answers from another thread, as the main thread would.
                 std::thread([call = std::move(call), resolve] {
                   if (call.command == "fail") resolve(Reply::error("no such luck"));
                   else if (call.command == "echo") resolve(Reply::bytes(call.body));
                   else resolve(json{{"size", call.body.size()}, {"window", call.window_label}});
                 }).detach();
               }} {}
  // Declared before server so that it is destroyed after it; the handler writes here for as long
  // as the server can run it.
  std::vector<Invocation> calls;
  ByteServer server;
};

httplib::Result get(const std::string& url, const std::string& origin = kOrigin, const char* method = "GET",
                    const std::string& body = {}) {
  auto slash = url.find('/', 7);
  httplib::Client client(url.substr(0, slash));
  httplib::Headers headers;
  // An empty origin sends no Origin header at all, which is how the missing-origin case is made.
  if (!origin.empty()) headers.emplace("Origin", origin);
  std::string path = url.substr(slash);
  if (std::string(method) == "POST") return client.Post(path, headers, body, "application/octet-stream");
  if (std::string(method) == "OPTIONS") return client.Options(path, headers);
  return client.Get(path, headers);
}

TEST(ByteServer, ServesEachByteReplyOnceToTheApplicationOriginOnly) {
  Server s;
  auto bytes = std::make_shared<const Bytes>(Bytes(300'000, 7));
  auto url = s.server.offer("main", bytes);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->rfind("http://127.0.0.1:" + std::to_string(s.server.port()) + "/bytes/", 0), 0u) << *url;
  EXPECT_EQ(url->size() - url->rfind('/') - 1, 64u);  // 256-bit token

  // Foreign or missing origins are refused without CORS headers, and do not use up the token.
  for (const std::string origin : {"http://evil.invalid", "velun://localhost.evil", ""}) {
    auto res = get(*url, origin);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << origin;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  }
  auto res = get(*url);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, std::string(300'000, '\7'));
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), kOrigin);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");

  // Used, unknown and wrong-kind tokens are all just unknown.
  EXPECT_EQ(get(*url)->status, 404);
  EXPECT_EQ(get(*url + "0")->status, 404);
  auto upload = s.server.expect_upload(call_of("x"));
  // Moves a live upload token onto the /bytes/ path. The token exists, but only as an upload, so
  // the download path must not honour it.
  EXPECT_EQ(get(upload->substr(0, upload->rfind("/invoke/")) + "/bytes/" + upload->substr(upload->rfind('/') + 1))->status,
            404);
}

TEST(ByteServer, IdleConnectionsHeldByAnotherProcessDoNotCrowdOutTransfers) {
  Server s;
  // Having a URL in hand shows the server is up before the sockets below connect to its port.
  auto first = s.server.offer("main", std::make_shared<const Bytes>(Bytes(10, 1)));
  ASSERT_TRUE(first);
  // Any local process can open connections and send nothing.
  std::vector<int> idle;
  // The sockets stay open and silent until the transfers are done. A server that tied up one
  // worker of a small pool for each connection would have none left for the real requests.
  for (int i = 0; i < 80; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);  // all accepted
  for (int round = 0; round < 3; ++round) {
    auto url = s.server.offer("main", std::make_shared<const Bytes>(Bytes(200'000, 9)));
    ASSERT_TRUE(url);
    auto res = get(*url);
    ASSERT_TRUE(res) << "round " << round;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.size(), 200'000u);
  }
  for (int fd : idle) ::close(fd);
}

TEST(ByteServer, TokensExpireAndWindowsTakeTheirsAlong) {
  // The one-second life has to be long enough for the fetch of kept, and the later sleep of 1200
  // ms has to outlast it.
  Server s(1s);
  auto late = s.server.offer("main", std::make_shared<const Bytes>(Bytes(10, 1)));
  auto gone = s.server.offer("main-2", std::make_shared<const Bytes>(Bytes(10, 2)));
  auto kept = s.server.offer("main", std::make_shared<const Bytes>(Bytes(10, 3)));
  s.server.forget_window("main-2");
  EXPECT_EQ(get(*gone)->status, 404);
  EXPECT_EQ(get(*kept)->status, 200);
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(get(*late)->status, 404);
  // Nothing stays parked, whether its token was used, dropped with its window or expired.
  EXPECT_EQ(s.server.parked(), 0u);
}

TEST(ByteServer, UploadedBodiesRunTheirCallAndAnswerItsReply) {
  Server s;
  auto url = s.server.expect_upload(call_of("measure", "main-3"));
  ASSERT_TRUE(url);

  // A CORS preflight leaves the ticket alone.
  auto pre = get(*url, "http://localhost:5173", "OPTIONS");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "http://localhost:5173");

  const std::string body(1'000'000, 'x');
  auto res = get(*url, kOrigin, "POST", body);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(res->body), (json{{"size", 1'000'000}, {"window", "main-3"}}));
  // Exactly one recorded call shows that the preflight did not run the command.
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_TRUE(s.calls[0].has_body);
  EXPECT_EQ(s.calls[0].page_url, "velun://localhost/");
  EXPECT_EQ(get(*url, kOrigin, "POST", body)->status, 404);  // one shot

  struct Case {
    const char* command;
    int status;
    const char* type;
    std::string body;
  };
  // An error reply becomes status 400 with its message as plain text, and a byte reply is sent
  // back raw. The explicit length of 3 keeps the leading NUL byte in the body.
  for (const auto& c : {Case{"fail", 400, "text/plain; charset=utf-8", "no such luck"},
                        Case{"echo", 200, "application/octet-stream", std::string("\0\1\2", 3)}}) {
    auto u = s.server.expect_upload(call_of(c.command));
    auto r = get(*u, kOrigin, "POST", std::string("\0\1\2", 3));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.command;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.command;
    EXPECT_EQ(r->body, c.body) << c.command;
  }
}

// A command's body limit holds before the body is taken in: the refusal is the command's own
// text and the call never runs.
TEST(ByteServer, ABodyPastItsCommandsLimitIsRefusedBeforeItIsRead) {
  Server s;
  // The limit is inclusive: 64 bytes pass and 65 are refused with 413.
  for (const auto& [size, status] : {std::pair{64, 200}, std::pair{65, 413}}) {
    auto call = call_of("measure");
    call.body_limit = BodyLimit{64, "measure: body larger than 64 bytes"};
    auto url = s.server.expect_upload(std::move(call));
    ASSERT_TRUE(url);
    auto res = get(*url, kOrigin, "POST", std::string(static_cast<std::size_t>(size), 'x'));
    ASSERT_TRUE(res) << size;
    EXPECT_EQ(res->status, status) << size;
    if (status == 413) EXPECT_EQ(res->body, "measure: body larger than 64 bytes");
  }
  // Only the 64-byte upload reached the handler; the refused one left no call behind.
  EXPECT_EQ(s.calls.size(), 1u);
}

// With no permitted origin there is nobody to serve, so both kinds of URL are withheld and the
// port stays 0.
TEST(ByteServer, WithoutOriginsItNeverListens) {
  ByteServer server(ByteServer::Options{}, [](Invocation, Resolver) {});
  EXPECT_FALSE(server.offer("main", std::make_shared<const Bytes>()));
  EXPECT_FALSE(server.expect_upload(call_of("x")));
  EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace velun
