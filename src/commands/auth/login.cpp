/*
 * Signs a user in with a name and a password. login asks is_hosted_service which of two services
 * the address names and passes the request to hosted_login or self_hosted_login. Both send a JSON
 * body through post_json and turn a good reply into the same four-member answer. A missing
 * response is a send failure, worded by the send_error functions; a 2xx reply that cannot be read
 * throws and is caught in the same method; other statuses are logged and mapped to a short
 * message. Nothing is kept between calls.
 */
#include "src/commands/auth/login.hpp"

#include <algorithm>
#include <cctype>

#include "src/utils/diag_log.hpp"
#include "src/utils/http_client.hpp"
#include "src/utils/strict_json.hpp"
#include "velun/core/url.hpp"

namespace ludrin::auth {
namespace {

constexpr const char* kUserAgent = "DiduziDavez-Desktop/1.0 Velun";
// Used for the connect limit and for the total, so connecting does not add to the 30 seconds of
// the whole exchange.
constexpr long kTimeoutMs = 30'000;

// Goes byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes from 0x80 up would be as plain char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
bool has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

// Expects text already in lower case. A bare "handshake" is not enough: it counts only together
// with "tls" or "ssl".
bool is_tls_version_failure(const std::string& low) {
  return has(low, "peer is incompatible") || has(low, "protocol version") || has(low, "peerincompatible") ||
         (has(low, "handshake") && (has(low, "tls") || has(low, "ssl")));
}

// Undecodable bytes become U+FFFD.
std::string lossy_utf8(const std::string& bytes) {
  if (velun::is_valid_utf8(bytes)) return bytes;
  std::string out;
  // Once the text is known to be broken, each byte from 0x80 up is replaced on its own, so an
  // intact two-byte letter in it becomes two U+FFFD marks.
  for (unsigned char c : bytes) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
  return out;
}

// An exchange with the service: the POST, with credentials, never redirected.
http::Result post_json(const std::string& url_text, http::Headers headers, const std::string& body) {
  // Failures found before sending are returned in the same form as a failed send, with no response
  // and a text in error, so callers need one check for both.
  auto [url, parse_error] = http::ParsedUrl::parse(url_text);
  if (!url) return {std::nullopt, false, "builder error: " + parse_error};
  if (auto refusal = http::transport_refusal(*url)) return {std::nullopt, false, "builder error: " + *refusal};
  // A line break inside a value, for example in a pasted key, would end the header and start
  // another one. Tab is the one control character below 0x20 that is let through.
  for (const auto& [name, value] : headers)
    if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 && c != '\t'; }))
      return {std::nullopt, false, "builder error: failed to parse header value"};
  http::Request request;
  request.method = "POST";
  // Points at the local url, which has to stay alive until perform returns.
  request.url = &*url;
  request.headers = std::move(headers);
  request.body = body;
  request.user_agent = kUserAgent;
  request.connect_timeout_ms = kTimeoutMs;
  request.total_timeout_ms = kTimeoutMs;
  return http::perform(request);
}

// Needs a result that has a response; both callers have returned by then if it is missing.
std::string refusal_body(const http::Result& r) {
  return r.body_failed ? "Unknown error" : lossy_utf8(r.response->body);
}

// An optional member: absent and null are the same; another type fails.
std::optional<std::string> optional_string(const velun::json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();  // throws on another type
}
// Returns a reference into obj. A member that is present but null passes here and fails later,
// when the caller asks for its string.
const velun::json& required(const velun::json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) throw std::runtime_error(std::string("missing field `") + name + "`");
  return *it;
}
// Returns the reference it was given, so the result lives no longer than the argument.
const velun::json& object_of(const velun::json& j, const char* what) {
  if (!j.is_object()) throw std::runtime_error(std::string("invalid type: expected an object for `") + what + "`");
  return j;
}

// A missing email or refresh token is written as null, so the answer has the same four members in
// both kinds of login.
velun::ordered_json answer(const std::string& token, const std::string& username, const std::optional<std::string>& email,
                           const std::optional<std::string>& refresh) {
  velun::ordered_json out;
  out["token"] = token;
  out["username"] = username;
  out["email"] = email ? velun::ordered_json(*email) : velun::ordered_json(nullptr);
  out["refresh_token"] = refresh ? velun::ordered_json(*refresh) : velun::ordered_json(nullptr);
  return out;
}

velun::Reply hosted_login(const LoginRequest& req, const std::string& base) {
  const std::string body = velun::json{{"email", req.username}, {"password", req.password}}.dump();
  auto result = post_json(base + "/auth/v1/token?grant_type=password",
                          {{"Content-Type", "application/json;charset=UTF-8"},
                           {"apikey", req.supabase_key},
                           {"Authorization", "Bearer " + req.supabase_key},
                           {"X-Client-Info", "supabase-js-web/2.58.0"},
                           {"X-Supabase-Api-Version", "2024-01-01"}},
                          body);
  if (!result.response) {
    diag::error("Supabase login network error: " + result.error);
    return velun::Reply::error(hosted_send_error(result.error));
  }
  const long status = result.response->status;
  if (status >= 200 && status <= 299) {
    try {
      // A body that broke off after a 2xx status is thrown into the catch below and so reported as
      // a parse failure.
      if (result.body_failed) throw std::runtime_error(result.error);
      // The plain auto copies the parsed reply out of a temporary. With a reference here, user and
      // token, which point into reply, would dangle after this statement.
      auto reply = object_of(parse_json_strict(result.response->body), "response");
      const auto& token = required(reply, "access_token").get_ref<const std::string&>();
      auto refresh = optional_string(reply, "refresh_token");
      const auto& user = object_of(required(reply, "user"), "user");
      auto email = optional_string(user, "email");
      std::optional<std::string> full_name;
      if (auto meta = user.find("user_metadata"); meta != user.end() && !meta->is_null())
        full_name = optional_string(object_of(*meta, "user_metadata"), "full_name");
      // The first one present wins: full name, then email, then the name that was typed in.
      // Presence is what counts, so an empty full_name still beats a filled email.
      const std::string name = full_name ? *full_name : email ? *email : req.username;
      return answer(token, name, email, refresh);
    } catch (const std::exception& e) {
      return velun::Reply::error(std::string("Failed to parse Supabase response: ") + e.what());
    }
  }
  diag::error("Supabase login failed with status " + http::status_line(status) + ": " + refusal_body(result));
  // This service's 400 is treated as wrong credentials too, unlike in self_hosted_login, where 400
  // ends as a general failure.
  if (status == 400 || status == 401) return velun::Reply::error("Invalid username or password");
  if (status == 403) return velun::Reply::error("Access denied");
  return velun::Reply::error("Login failed: " + http::status_line(status));
}

velun::Reply self_hosted_login(const LoginRequest& req, const std::string& base) {
  const std::string url = base + "/api/v1/auth/login";
  diag::debug("Spring Boot login URL: " + url);
  velun::ordered_json body{{"username", req.username}, {"password", req.password}};
  // The code is trimmed first: " 123456 " is sent as "123456", and one of blanks alone is left out
  // of the body, as if none had been given.
  if (req.mfa_code) {
    auto code = trim_unicode_space(*req.mfa_code);
    if (!code.empty()) body["mfaCode"] = code;
  }
  auto result = post_json(url, {{"Content-Type", "application/json"}}, body.dump());
  if (!result.response) {
    diag::error("Spring Boot login network error: " + result.error);
    return velun::Reply::error(self_hosted_send_error(result.error, url));
  }
  const long status = result.response->status;
  diag::debug("Spring Boot login response status: " + http::status_line(status));
  if (status >= 200 && status <= 299) {
    try {
      if (result.body_failed) throw std::runtime_error(result.error);
      auto reply = object_of(parse_json_strict(result.response->body), "response");
      const auto& user = object_of(required(reply, "user"), "user");
      const auto& session = object_of(required(reply, "session"), "session");
      const auto& name = required(user, "username").get_ref<const std::string&>();
      auto email = optional_string(user, "email");
      const auto& token = required(session, "access_token").get_ref<const std::string&>();
      diag::info("Spring Boot login successful for user: " + name);
      // No refresh token is read from this service, so the answer carries null for it.
      return answer(token, name, email, std::nullopt);
    } catch (const std::exception& e) {
      return velun::Reply::error(std::string("Failed to parse Spring Boot response: ") + e.what());
    }
  }
  const std::string text = refusal_body(result);
  diag::error("Spring Boot login failed with status " + http::status_line(status) + ": " + text);
  // A refusal that is not JSON becomes a null value, fails the object test and falls through to
  // the status checks.
  auto parsed = velun::parse_json_limited(text).value_or(velun::json());
  if (parsed.is_object()) {
    auto e = parsed.find("error");
    // These two codes are returned unchanged, so the caller can tell them from the sentences
    // below. They are tested before the status; otherwise a 401 that asks for a second factor
    // would read as a wrong password.
    if (e != parsed.end() && e->is_string() && (*e == "mfa_required" || *e == "invalid_mfa_code"))
      return velun::Reply::error(e->get<std::string>());
  }
  if (status == 401) return velun::Reply::error("Invalid username or password");
  if (status == 403) return velun::Reply::error("Access denied");
  return velun::Reply::error("Login failed: " + http::status_line(status));
}

// One code point from UTF-8 at `i` (advancing it); U+FFFD for a broken sequence.
bool is_unicode_space(char32_t c) {
  // The range from U+2000 stops at U+200A, so a zero width space (U+200B) is not counted as white
  // space and survives trimming.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Removes a whole run of slashes; text made of nothing but slashes becomes empty.
std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Decides which service receives the password. Equal text is enough even when it does not parse as
// a URL; otherwise both must parse and have a host.
bool is_hosted_service(const std::string& server_url, const std::string& saas_server_url) {
  const auto a = strip_trailing_slashes(server_url);
  const auto b = strip_trailing_slashes(saas_server_url);
  if (a == b) return true;
  auto [ua, ea] = http::ParsedUrl::parse(a);
  auto [ub, eb] = http::ParsedUrl::parse(b);
  if (!ua || !ub || !ua->host() || !ub->host()) return false;
  // Paths are not compared: two addresses that differ just in their path count as the same
  // service.
  return ua->scheme() == ub->scheme() && lower(*ua->host()) == lower(*ub->host()) && ua->port() == ub->port();
}

std::string trim_unicode_space(const std::string& text) {
  // Code point boundaries: a lead byte is anything but 10xxxxxx.
  auto decode = [&](std::size_t start, std::size_t end) -> char32_t {
    auto b0 = static_cast<unsigned char>(text[start]);
    const std::size_t len = end - start;
    if (len == 1) return b0;
    // The mask drops the length bits of the lead byte. For E2 80 83 the length is 3, so 0x7F >> 3
    // is 0x0F and leaves 2; the next two bytes add six bits apiece, giving U+2003, an em space.
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t i = start + 1; i < end; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
  };
  auto next_end = [&](std::size_t i) {
    std::size_t j = i + 1;
    while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
    return j;
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto e = next_end(begin);
    if (!is_unicode_space(decode(begin, e))) break;
    begin = e;
  }
  std::size_t end = text.size();
  // Stops at begin, so text that is all white space gives an empty result and not an underflow.
  while (end > begin) {
    std::size_t s = end - 1;
    while (s > begin && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
    if (!is_unicode_space(decode(s, end))) break;
    end = s;
  }
  return text.substr(begin, end - begin);
}

// Matches on a lower-case copy, while the messages that quote the error use the original. The
// order of the tests matters, because one text can fit several.
std::string self_hosted_send_error(const std::string& error, const std::string& url) {
  const auto low = lower(error);
  if (is_tls_version_failure(low))
    return "TLS version not supported: The server appears to be using TLS 1.0 or TLS 1.1, which are not supported by "
           "this desktop app. Please upgrade your server to use TLS 1.2 or higher, or use the web version of Ludrin "
           "Rivor instead. Technical details: " + error;
  // Comes after the version test: a failed TLS handshake contains "tls" as well and would
  // otherwise get the certificate advice.
  if (has(low, "tls") || has(low, "ssl") || has(low, "certificate") || has(low, "decrypt"))
    return "TLS/SSL connection error: This usually means the server has certificate issues. The desktop app accepts "
           "only certificates that this computer trusts: a self-signed or private certificate must first be added "
           "to the system's trusted certificates. Technical details: " + error;
  if (has(low, "connection refused"))
    return "Connection refused: Server is not reachable at " + url + ". Check if the server is running and the URL is correct.";
  if (has(low, "timeout"))
    return "Connection timeout: Server at " + url + " is not responding. Check your network connection.";
  if (has(low, "dns") || has(low, "resolve"))
    return "DNS resolution failed: Cannot resolve hostname. Check if the server URL is correct.";
  return "Network error: " + error;
}

std::string hosted_send_error(const std::string& error) {
  if (is_tls_version_failure(lower(error)))
    return "TLS version not supported: The Supabase server appears to require an unsupported TLS version. Please "
           "contact support. Technical details: " + error;
  return "Network error connecting to Supabase: " + error;
}

// The stripped address goes on as base, so that the paths appended later do not begin with a
// double slash.
velun::Reply login(const LoginRequest& request) {
  const std::string base = strip_trailing_slashes(request.server_url);
  if (is_hosted_service(request.server_url, request.saas_server_url)) return hosted_login(request, base);
  return self_hosted_login(request, base);
}

void register_login_commands(velun::CommandRegistry& commands) {
  commands.async("login", [](velun::CommandContext& c) -> velun::Reply {
    LoginRequest request;
    request.server_url = c.arg<std::string>("serverUrl");
    request.username = c.arg<std::string>("username");
    request.password = c.arg<std::string>("password");
    request.mfa_code = c.optional_arg<std::string>("mfaCode");
    request.supabase_key = c.arg<std::string>("supabaseKey");
    request.saas_server_url = c.arg<std::string>("saasServerUrl");
    return login(request);
  });
}

}  // namespace ludrin::auth
