/*
 * Drives the HTTP plugin against a real server on the loopback interface, so no outside network is
 * needed. A request goes through three commands: fetch checks the configuration and answers an id,
 * fetch_send uses that id to send and answers status, headers and a second id, and fetch_read_body
 * trades the second id for the bytes. The scope check is also tested alone, and connection failure
 * and cancelling are tested on the function that performs a request.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/fake_backend.hpp"
#include "velun/plugins/http.hpp"

namespace velun {
namespace {
using plugins::HttpPlugin;
using plugins::UrlScope;
using testing::call;
using testing::FakeBackend;
using testing::test_context;

// A loopback server for one test; stops when the test ends.
struct LoopbackServer {
  // Declared before the thread, which uses it; the destructor joins the thread before any member
  // goes away.
  httplib::Server server;
  int port = 0;
  std::thread thread;
  LoopbackServer() {
    // The system picks a free port, so tests running side by side do not collide. Binding happens
    // here, before the thread starts, so the port is known once the constructor ends.
    port = server.bind_to_any_port("127.0.0.1");
    // The constructor then waits until the server runs; otherwise a test could connect, or the
    // destructor call stop, before listening has begun.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // Stopping makes the listen call return, which lets the join finish. Destroying a thread that
    // is still joinable would end the process.
    server.stop();
    thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// Expects a reply that holds bytes, since data() is dereferenced without a check; callers assert
// is_bytes() first.
std::string text_of(const Reply& reply) {
  const auto& bytes = *reply.data();
  return std::string(bytes.begin(), bytes.end());
}

TEST(HttpPlugin, UrlScopeMatchesSchemeHostPortAndPath) {
  // The first list allows and the second denies, and a denial wins: /admin/users matches both
  // patterns and is refused.
  UrlScope scope{{"https://training.example/*", "http://127.0.0.1:47810/*"}, {"https://training.example/admin/*"}};
  struct Case {
    std::string url;
    bool permitted;
  };
  // A pattern without a port means the scheme's default, so :443 matches and :8443 does not. Host
  // case is ignored, but the whole host must match, so a longer name that merely begins with the
  // allowed one fails.
  for (const auto& c : std::vector<Case>{
           {"https://training.example/training/api/v1/me.php", true},
           {"https://training.example:443/x", true},
           {"https://TRAINING.example/x", true},
           {"http://training.example/x", false},        // plain http to the service
           {"https://training.example:8443/x", false},  // another port
           {"https://other.example/x", false},
           {"https://training.example.evil.example/x", false},
           {"https://training.example/admin/users", false},  // denied
           {"http://127.0.0.1:47810/training/api/v1/me.php", true},
           {"http://127.0.0.1:47811/x", false},
           {"http://127.0.0.1/x", false},
           {"file:///etc/passwd", false},
       }) {
    EXPECT_EQ(scope.permits(c.url), c.permitted) << c.url;
  }
  // With no patterns at all, nothing is permitted.
  EXPECT_FALSE(UrlScope{}.permits("https://training.example/x"));
}

TEST(HttpPlugin, FetchSendAndReadABodyInsideTheScope) {
  LoopbackServer service;
  service.server.Post("/training/api/v1/auth-login.php", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Seen-Auth", req.get_header_value("Authorization"));
    // The request body goes in unquoted, so the answer is valid JSON when the body is, and the
    // test can see both method and body in one string.
    res.set_content("{\"method\":\"" + req.method + "\",\"body\":" + req.body + "}", "application/json");
  });
  FakeBackend backend;
  Builder b;
  b.plugin(std::make_unique<HttpPlugin>());
  auto ctx = test_context();
  // Settings are keyed by plugin name. The innermost braces build an array holding one object with
  // a "url" key; one level fewer would change the JSON shape.
  ctx.plugin_config = {{"http", {{"scope", {{"allow", {{{"url", service.origin() + "/*"}}}}}}}}};
  Runtime rt(std::move(b), ctx, backend);

  // Headers are spelled as explicit arrays because a braced list of string pairs would turn into a
  // JSON object. The lower-case method comes back as "POST" in the echo below.
  auto config = json{{"method", "post"},
                     {"url", service.origin() + "/training/api/v1/auth-login.php"},
                     {"headers", json::array({json::array({"Authorization", "Bearer t0k"}), json::array({"Content-Type", "application/json"})})},
                     {"data", "{\"email\":\"a@b.c\"}"},
                     {"connectTimeout", 15000}};
  auto rid = call(rt, backend, "plugin:http|fetch", {{"clientConfig", config}});
  ASSERT_FALSE(rid.is_error()) << rid.message();
  auto sent = call(rt, backend, "plugin:http|fetch_send", {{"rid", rid.value()}});
  ASSERT_FALSE(sent.is_error()) << sent.message();
  EXPECT_EQ(sent.value()["status"], 201);
  bool saw_header = false;
  // Each header is a name and value pair. The loop searches them all, since the server adds
  // headers of its own around the echoed one.
  for (const auto& h : sent.value()["headers"]) saw_header = saw_header || (h[0] == "X-Seen-Auth" && h[1] == "Bearer t0k");
  EXPECT_TRUE(saw_header) << sent.value().dump();

  auto body = call(rt, backend, "plugin:http|fetch_read_body", {{"rid", sent.value()["rid"]}});
  ASSERT_TRUE(body.is_bytes());
  EXPECT_EQ(text_of(body), "{\"method\":\"POST\",\"body\":{\"email\":\"a@b.c\"}}");
  // A body is handed out once; a request is sent once.
  EXPECT_TRUE(call(rt, backend, "plugin:http|fetch_read_body", {{"rid", sent.value()["rid"]}}).is_error());
  EXPECT_TRUE(call(rt, backend, "plugin:http|fetch_send", {{"rid", rid.value()}}).is_error());
}

TEST(HttpPlugin, RefusesUrlsOutsideTheScopeAndBadHeadersBeforeSendingAnything) {
  LoopbackServer service;
  // Atomic because the handler runs on the server's threads while the test reads it here.
  std::atomic<int> hits{0};
  service.server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("", "text/plain");
  });
  FakeBackend backend;
  Builder b;
  b.plugin(std::make_unique<HttpPlugin>(UrlScope{{"https://training.example/*"}, {}}));
  Runtime rt(std::move(b), test_context(), backend);

  for (std::string url : {service.origin() + "/x", std::string("http://training.example/x"), std::string("file:///etc/passwd")}) {
    auto reply = call(rt, backend, "plugin:http|fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}}}});
    ASSERT_TRUE(reply.is_error()) << url;
    // The loopback URL is refused as well, though a server answers there: only the configured
    // scope counts.
    EXPECT_EQ(reply.message(), "url not allowed on the configured scope: " + url);
  }
  auto injected = call(rt, backend, "plugin:http|fetch",
                       {{"clientConfig",
                         {{"method", "GET"},
                          {"url", "https://training.example/x"},
                          {"headers", {{"Accept", "application/json\r\nX-Evil: 1"}}}}}});
  EXPECT_TRUE(injected.is_error());
  EXPECT_EQ(hits, 0);
}

TEST(HttpPlugin, ConnectionFailuresAndCancelsAreErrors) {
  // Nothing listens on a port we just released.
  int free_port;
  {
    LoopbackServer probe;
    free_port = probe.port;
  }
  std::atomic<bool> not_cancelled{false};
  plugins::HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(free_port) + "/";
  auto outcome = HttpPlugin::perform(refused, not_cancelled);
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  // rfind with position 0 matches at the start alone, so this is a prefix test. The rest of the
  // message holds the cause and is left open.
  EXPECT_EQ(std::get<std::string>(outcome).rfind("error sending request for url (" + refused.url + "): ", 0), 0u);

  LoopbackServer slow;
  std::atomic<bool> release{false};
  // Holds the answer back until the test sets the flag, so the request cannot finish by itself
  // before the cancel arrives.
  slow.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "text/plain");
  });
  std::atomic<bool> cancelled{false};
  plugins::HttpRequest request;
  request.url = slow.origin() + "/slow";
  std::thread canceller([&] {
    // Gives the request time to reach the handler, so the cancel meets one that is already waiting
    // for its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancelled = true;
  });
  auto cancelled_outcome = HttpPlugin::perform(request, cancelled);
  // Set only after perform has returned, so the return came from the cancel and not from an
  // answer. The handler must be let go before the server is destroyed, as shutting down waits for
  // it.
  release = true;
  // Joined ahead of the assertion below, which leaves the function on failure and would otherwise
  // destroy a running thread.
  canceller.join();
  ASSERT_TRUE(std::holds_alternative<std::string>(cancelled_outcome));
  EXPECT_EQ(std::get<std::string>(cancelled_outcome), "Request cancelled");
}

}  // namespace
}  // namespace velun
