// HTTP plugin: requests the page makes through the shell (libcurl), in four steps so a page can
// cancel a request and read its body separately:
//   fetch {clientConfig: {method, url, headers: [[name, value]...], data: text|null, connectTimeout: ms}} -> rid
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...], rid: body rid}
//   fetch_read_body {rid} -> the body bytes;  fetch_cancel {rid}, fetch_cancel_body {rid} -> null
// Every URL must lie inside the plugin's URL scope; redirects are not followed.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velun/core/app.hpp"

namespace velun::plugins {

// Allowed and denied URL patterns: "<scheme>://<host>[:<port>]/<path glob>" ("*" matches any run of
// characters in the path); a pattern without a port matches only the scheme's default port.
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool permits(const std::string& url) const;  // deny wins; nothing allowed: nothing permitted
};

bool url_scope_pattern_match(const std::string& pattern, const std::string& url);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds connect_timeout{30'000};
};

struct HttpResponse {
  long status = 0;
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
};

class HttpPlugin : public Plugin {
 public:
  // Bodies larger than this are refused rather than held in memory.
  static constexpr std::size_t kMaxBodyBytes = 64u * 1024u * 1024u;

  explicit HttpPlugin(UrlScope scope = {}) : scope_(std::move(scope)) {}
  std::string name() const override { return "http"; }
  // Settings: {"scope": {"allow": [patterns], "deny": [patterns]}}; they add to the scope given here.
  void initialize(AppHandle& app, const json& settings) override;
  void register_commands(PluginCommands& commands) override;

  const UrlScope& scope() const { return scope_; }

  // The transfer itself (blocking; runs on the worker pool). `cancelled` is polled while it runs.
  static std::variant<HttpResponse, std::string> perform(const HttpRequest& request, const std::atomic<bool>& cancelled);

 private:
  struct Pending {
    HttpRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool sending = false;
  };

  std::uint32_t next_rid();

  UrlScope scope_;
  std::mutex mutex_;
  std::uint32_t last_rid_ = 0;
  std::map<std::uint32_t, Pending> requests_;
  std::map<std::uint32_t, Bytes> bodies_;
};

}  // namespace velun::plugins
