// Stand-ins for the sign-in peers, on 127.0.0.1 with ephemeral ports:
// - a self-hosted server's login endpoint, with a second factor for one account;
// - a hosted identity service: password grant, browser authorization and the PKCE code exchange;
// - a fake default browser that follows the authorization URL to the loopback callback.
#pragma once
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/commands/auth/oauth.hpp"

namespace ludrin::stand_ins {

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  ~Server() { stop(); }
  void start() {
    server.set_keep_alive_timeout(1);  // stop() waits for open keep-alive connections
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  httplib::Server server;

 protected:
  int port_ = 0;
  std::thread thread_;
};

// POST /api/v1/auth/login: "alice"/"secret" signs in; "bob"/"secret" needs the code "123456".
class SelfHostedServer : public Server {
 public:
  SelfHostedServer() {
    server.Post("/api/v1/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        bodies.push_back(req.body);
      }
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      auto refuse = [&](int status, const std::string& error) {
        res.status = status;
        res.set_content(nlohmann::json{{"error", error}}.dump(), "application/json");
      };
      if (!body.is_object() || body.value("password", "") != "secret") return refuse(401, "invalid_credentials");
      const std::string user = body.value("username", "");
      if (user == "bob") {
        if (!body.contains("mfaCode")) return refuse(401, "mfa_required");
        if (body["mfaCode"] != "123456") return refuse(401, "invalid_mfa_code");
      } else if (user != "alice") {
        return refuse(401, "invalid_credentials");
      }
      res.set_content(nlohmann::json{{"user", {{"username", user}, {"email", user + "@example.test"}}},
                                     {"session", {{"access_token", "self-token-" + user}}}}
                          .dump(),
                      "application/json");
    });
    start();
  }
  std::mutex mutex;
  std::vector<std::string> bodies;
};

// The hosted identity service: key "anon-key"; "carol@example.test"/"secret" signs in.
class IdentityService : public Server {
 public:
  IdentityService() {
    server.Post("/auth/v1/token", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("apikey") != "anon-key" ||
          req.get_header_value("Authorization") != "Bearer anon-key") {
        res.status = 401;
        res.set_content(R"({"error":"bad key"})", "application/json");
        return;
      }
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      const auto grant = req.get_param_value("grant_type");
      if (grant == "password") {
        if (body.value("email", "") != "carol@example.test" || body.value("password", "") != "secret") {
          res.status = 400;
          res.set_content(R"({"error":"invalid_grant"})", "application/json");
          return;
        }
        res.set_content(R"({"access_token":"hosted-token","refresh_token":"hosted-refresh",)"
                        R"("user":{"email":"carol@example.test","user_metadata":{"full_name":"Carol C"}}})",
                        "application/json");
        return;
      }
      if (grant == "pkce") {
        std::lock_guard lock(mutex);
        auto it = challenges.find(body.value("auth_code", ""));
        if (it == challenges.end() || !verifier_matches(body.value("code_verifier", ""), it->second)) {
          res.status = 400;
          res.set_content(R"({"error":"invalid_grant"})", "application/json");
          return;
        }
        challenges.erase(it);
        res.set_content(R"({"access_token":"pkce-token","refresh_token":"pkce-refresh","expires_in":3600})",
                        "application/json");
        return;
      }
      res.status = 400;
    });
    // The browser lands here; the service sends it on to the redirect with a fresh code.
    server.Get("/auth/v1/authorize", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string redirect = req.get_param_value("redirect_to");
      std::lock_guard lock(mutex);
      authorize_queries.push_back(req.target);
      const std::string code = "code-" + std::to_string(challenges.size() + 1);
      challenges[code] = req.get_param_value("code_challenge");
      res.set_redirect(redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "code=" + code);
    });
    start();
  }

  // The S256 proof (the digest itself is checked against an outside value in the tests).
  static bool verifier_matches(const std::string& verifier, const std::string& challenge) {
    return !challenge.empty() && auth::generate_code_challenge(verifier) == challenge;
  }

  std::mutex mutex;
  std::map<std::string, std::string> challenges;  // code -> challenge
  std::vector<std::string> authorize_queries;
};

// Follows a URL like a browser: GETs it and follows redirects, on a thread of its own.
class FakeBrowser {
 public:
  ~FakeBrowser() {
    for (auto& t : threads_) t.join();
  }
  // Visits `url`, then the redirect target; records the final page.
  void visit(const std::string& url) {
    threads_.emplace_back([this, url] {
      auto [origin, path] = split(url);
      httplib::Client first(origin);
      auto res = first.Get(path);
      if (!res) return record(0, "");
      if (res->status / 100 == 3 && res->has_header("Location")) {
        auto [o2, p2] = split(res->get_header_value("Location"));
        httplib::Client second(o2);
        auto final = second.Get(p2);
        return record(final ? final->status : 0, final ? final->body : "");
      }
      record(res->status, res->body);
    });
  }
  void join() {
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> pages;

 private:
  static std::pair<std::string, std::string> split(const std::string& url) {
    auto slash = url.find('/', url.find("://") + 3);
    return {url.substr(0, slash), slash == std::string::npos ? "/" : url.substr(slash)};
  }
  void record(int status, const std::string& body) {
    std::lock_guard lock(mutex);
    pages.emplace_back(status, body);
  }
  std::vector<std::thread> threads_;
};

}  // namespace ludrin::stand_ins
