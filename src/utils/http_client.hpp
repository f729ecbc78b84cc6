// One HTTP exchange over libcurl with the shell's safe defaults: certificates verified against
// the system's trust store, TLS 1.2 or newer, plain http only to loopback hosts, no redirects.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct Curl_URL CURLU;

namespace ludrin::http {

// A parsed URL, owned. The same parse serves the checks and the request.
class ParsedUrl {
 public:
  // The URL parser's message on failure.
  static std::pair<std::optional<ParsedUrl>, std::string> parse(const std::string& text);
  CURLU* handle() const { return url_.get(); }
  std::string scheme() const;                // lower case
  std::optional<std::string> host() const;   // as the parser normalised it; IPv6 in brackets
  int port() const;                          // the written port or the scheme's default; -1 when unknown

 private:
  struct Free {
    void operator()(CURLU* u) const;
  };
  std::unique_ptr<CURLU, Free> url_;
};

// Loopback only: "localhost" (any letter case), 127.0.0.0/8 and ::1.
bool is_loopback_host(const ParsedUrl& url);
// None when the URL may be used for a request: https anywhere, http only to a loopback host.
std::optional<std::string> transport_refusal(const ParsedUrl& url);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  const ParsedUrl* url = nullptr;
  Headers headers;                  // sent in order; a repeated name sends every value
  std::optional<std::string> body;  // none: no body at all
  std::string user_agent;           // empty: none
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 30'000;
  std::size_t max_answer_bytes = 64u << 20;
  bool use_system_proxy = true;     // false: never through a proxy
  void* connection_share = nullptr; // a CURLSH* whose connections are reused between calls
};

struct Response {
  long status = 0;
  Headers headers;  // as received, names in their own case
  std::string body;
};

struct Result {
  std::optional<Response> response;  // set once a status arrived
  bool body_failed = false;          // the status arrived, the body did not come whole
  std::string error;                 // the client's own message and its cause
};

Result perform(const Request& request);

// "OK", "Not Found", ...; empty for a code without a standard phrase.
std::string reason_phrase(long status);
// "404 Not Found"; the code alone when it has no phrase.
std::string status_line(long status);

}  // namespace ludrin::http
