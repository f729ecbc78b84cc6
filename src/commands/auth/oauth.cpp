/*
 * Signs in through the browser with PKCE and returns tokens. start_oauth_login makes the verifier,
 * challenge and state, listens on a loopback port and opens the browser at an address carrying the
 * challenge and a redirect to that port. wait_for_callback serves connections until one brings the
 * right state or time runs out; exchange_code_for_token then trades the code and the verifier for
 * tokens. The listener must exist before the browser opens, since its port is part of the
 * redirect. The opener and the wait time are shared between logins under g_config_mutex.
 */
#include "src/commands/auth/oauth.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "src/utils/diag_log.hpp"
#include "src/utils/http_client.hpp"
#include "src/utils/strict_json.hpp"
#include "velun/core/system_error.hpp"
#include "velun/plugins/shell.hpp"

namespace ludrin::auth {
namespace {

constexpr const char* kUserAgent = "DiduziDavez-Desktop/1.0 Velun";
constexpr long kTimeoutMs = 30'000;
// Bounds what one connection can make the listener store while its request head is still
// incomplete.
constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr auto kPerConnectionLimit = std::chrono::seconds(5);
constexpr std::size_t kMaxOpenConnections = 64;

// Guards g_opener and g_wait. A login copies both and lets go of the lock before it opens the
// browser, so a long wait does not block the setters.
std::mutex g_config_mutex;
BrowserOpener g_opener;
std::chrono::milliseconds g_wait = std::chrono::seconds(120);

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string strip_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Bytes from 248 up are thrown away. If they were kept, A to H would come from five byte values
// and the other characters from four.
std::string random_text(std::size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < length) {
    unsigned char buf[256];
    // A short or failed read is tried again as a whole, so no unfilled part of buf is used.
    if (getrandom(buf, sizeof buf, 0) != static_cast<ssize_t>(sizeof buf)) continue;
    for (unsigned char b : buf)
      if (b < 248 && out.size() < length) out += kAlphabet[b % 62];  // 248 = 4 * 62: no bias
  }
  return out;
}

// Turns "a%20b+c" into "a b c". A percent sign without two hex digits after it, as in "%4" or
// "%zz", is kept as it stands; that check also keeps stoi from throwing.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void send_page(int fd, int status, const std::string& html) {
  const std::string head = "HTTP/1.1 " + http::status_line(status) +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(html.size()) +
                           "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n";
  std::string all = head + html;
  timeval limit{5, 0};  // a browser that reads nothing does not hold the listener
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::size_t sent = 0;
  while (sent < all.size()) {
    // MSG_NOSIGNAL makes a closed connection an error return; without it the SIGPIPE would by
    // default end the whole program. send may take just part of the page, hence the loop.
    ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the browser went away: nothing to do about it
    sent += static_cast<std::size_t>(n);
  }
}

// Closes the socket on the early returns of start_oauth_login.
struct Listener {
  int fd = -1;
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

using Outcome = std::variant<OAuthCallbackData, std::string>;

// One open connection of the listener: what it sent so far and when its time is up.
struct Pending {
  int fd;
  std::string head;
  std::chrono::steady_clock::time_point deadline;
};

// What one complete request head gets: an answer page and, for the real callback, the outcome
// that ends the wait.
std::optional<Outcome> answer_request(int fd, const std::string& head, const std::string& state,
                                      const std::string& success_html, const std::string& error_html) {
  // Just the request line is used. "GET /callback?code=x HTTP/1.1" is cut at its first two spaces
  // into the method and the target; the path is the target up to "?".
  const std::string line = head.substr(0, head.find("\r\n"));
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) {
    send_page(fd, 400, "");
    return std::nullopt;
  }
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string path = target.substr(0, target.find('?'));
  if (method != "GET" || path != "/callback") {
    send_page(fd, 404, "");
    return std::nullopt;
  }
  diag::debug("Received OAuth callback: " + path);
  // The parser wants a full address, so a scheme and host are put in front. They have no effect on
  // the outcome, which comes from the query.
  auto outcome = parse_oauth_callback("http://127.0.0.1" + target, state);
  if (std::holds_alternative<OAuthCallbackData>(outcome)) {
    diag::info("Successfully extracted authorization code");
    send_page(fd, 200, success_html);
    return outcome;
  }
  const auto& message = std::get<std::string>(outcome);
  diag::warn("OAuth callback error: " + message);
  // Compares with the exact text that parse_oauth_callback returns; rewording it in one place
  // would make a wrong state end the login.
  if (message == "OAuth callback state mismatch") {  // not our browser's redirect: keep waiting
    send_page(fd, 403, error_page(error_html, message));
    return std::nullopt;
  }
  // The state was right, so this is the real redirect with a refusal or without a code: the wait
  // ends with the message.
  send_page(fd, 200, error_page(error_html, message));
  return outcome;
}

// Waits for GET /callback with the right state; other requests get 404 (or a refusal page for
// a wrong state) and the wait goes on until the time is up. Every connection is served at
// once, side by side: one that stays silent holds only itself, for at most its own short
// limit, and when too many are open the oldest is dropped to make room. No local process can
// keep the browser's redirect out.
std::optional<Outcome> wait_for_callback(int listen_fd, const std::string& state, const std::string& success_html,
                                         const std::string& error_html, std::chrono::milliseconds wait) {
  diag::info("Waiting for OAuth callback...");
  using Clock = std::chrono::steady_clock;
  // The steady clock keeps the limit independent of changes to the system time.
  const auto deadline = Clock::now() + wait;
  std::vector<Pending> open;
  // Closes what is still open on each way out, exceptions included. An entry that leaves the list
  // earlier has to be closed at that point.
  struct CloseAll {
    std::vector<Pending>& open;
    ~CloseAll() {
      for (auto& c : open) ::close(c.fd);
    }
  } close_all{open};
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    // Connections past their limit go before the poll list is built, so the list and open start
    // the round in step.
    std::erase_if(open, [&](const Pending& c) {
      if (c.deadline > now) return false;
      ::close(c.fd);
      return true;
    });
    // Sleeps until the nearest limit, at most one second. With a connection that expires in 300
    // ms, poll waits about 300 ms.
    auto next = std::min(deadline, now + std::chrono::seconds(1));
    for (const auto& c : open) next = std::min(next, c.deadline);
    // The listener is entry 0, so fds[i] belongs to open[i - 1].
    std::vector<pollfd> fds{{listen_fd, POLLIN, 0}};
    for (const auto& c : open) fds.push_back({c.fd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    // Less than a millisecond left is cut to 0, which would make poll return at once and the loop
    // spin; hence the minimum of 1. A timeout and an interrupted poll both start a new round.
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;

    // Requests first: the connections that have something to say are read before new ones join.
    for (std::size_t i = fds.size() - 1; i >= 1; --i) {
      if (fds[i].revents == 0) continue;
      // Going from the end keeps the pairing with fds intact: an erase shifts just the later
      // entries, which have been dealt with.
      Pending& c = open[i - 1];
      char buf[2048];
      // Accepted sockets do not inherit the listener's non-blocking mode on Linux, so the flag is
      // needed to keep one connection from stalling the others.
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // Zero means the other side has closed; a negative value that gets here is a real error.
      bool finished = n <= 0;
      if (n > 0) c.head.append(buf, static_cast<std::size_t>(n));
      std::optional<Outcome> outcome;
      // A blank line ends the head, which can arrive over several reads. This is tested before the
      // size, so a head completed by the last read is answered even if it is over the limit.
      if (c.head.find("\r\n\r\n") != std::string::npos) {
        outcome = answer_request(c.fd, c.head, state, success_html, error_html);
        finished = true;
      } else if (c.head.size() >= kMaxRequestHead) {
        finished = true;
      }
      if (finished) {
        ::close(c.fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i - 1));
      }
      if (outcome) return outcome;
    }
    if (fds[0].revents & POLLIN) {
      // Takes in the whole queue until accept4 fails. That relies on the listener being
      // non-blocking; otherwise the last call would hang here.
      for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        if (open.size() >= kMaxOpenConnections) {  // the oldest has waited longest: it goes
          ::close(open.front().fd);
          open.erase(open.begin());
        }
        // The limit counts from acceptance and is not extended by later data, so sending slowly
        // does not keep a connection open.
        open.push_back({fd, {}, Clock::now() + kPerConnectionLimit});
      }
    }
  }
}

}  // namespace

velun::ordered_json to_json(const OAuthCallbackResult& r) {
  velun::ordered_json out;
  out["access_token"] = r.access_token;
  out["refresh_token"] = r.refresh_token ? velun::ordered_json(*r.refresh_token) : velun::ordered_json(nullptr);
  out["expires_in"] = r.expires_in ? velun::ordered_json(*r.expires_in) : velun::ordered_json(nullptr);
  return out;
}

// 128 characters is the longest verifier that PKCE allows.
std::string generate_code_verifier() { return random_text(128); }

// The S256 form of PKCE: SHA-256 of the verifier in URL-safe Base64 without padding. The 32 digest
// bytes give 44 characters, the last one "=", so 43 remain.
std::string generate_code_challenge(const std::string& verifier) {
  guint8 digest[32];
  gsize len = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(verifier.data()), static_cast<gssize>(verifier.size()));
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out(b64);
  g_free(b64);
  for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Works on bytes, so a letter of two UTF-8 bytes becomes two escapes. A colon becomes %3A.
std::string percent_encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The state is not a parameter of its own here: it travels inside redirect_to. That address has
// its own "?" and "=", which must be encoded to stay part of the one value.
std::string authorization_url(const std::string& auth_server_url, const std::string& provider,
                              const std::string& redirect_uri, const std::string& challenge) {
  // The provider is encoded too, so no name can add parameters of its own to the request.
  return strip_slashes(auth_server_url) + "/auth/v1/authorize?provider=" + percent_encode(provider) +
         "&redirect_to=" + percent_encode(redirect_uri) + "&code_challenge=" + percent_encode(challenge) +
         "&code_challenge_method=S256&prompt=select_account";
}

// Returns the code, or a message when there is none to use. When a name occurs twice, the last
// value counts.
std::variant<OAuthCallbackData, std::string> parse_oauth_callback(const std::string& url,
                                                                  const std::string& expected_state) {
  auto [parsed, error] = http::ParsedUrl::parse(url);
  if (!parsed) return "Failed to parse callback URL: " + error;
  char* q = nullptr;
  std::string query;
  // The query is fetched still encoded and split before decoding, so that an encoded "&" (%26)
  // inside a value does not cut it in two.
  if (curl_url_get(parsed->handle(), CURLUPART_QUERY, &q, 0) == CURLUE_OK && q != nullptr) {
    query = q;
    curl_free(q);
  }
  std::optional<std::string> code, err, description, state;
  std::string_view rest(query);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto name = form_decode(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (name == "code") code = value;
    else if (name == "error") err = value;
    else if (name == "error_description") description = value;
    else if (name == "state") state = value;
  }
  // Checked before error and code, so that nothing else in a request with a missing or wrong state
  // is acted on.
  if (!state || *state != expected_state) return std::string("OAuth callback state mismatch");
  if (err) {
    std::string message = "OAuth authentication failed: " + *err + (description ? " - " + *description : "");
    diag::error(message);
    return message;
  }
  if (code) {
    diag::info("Found authorization code in callback");
    return OAuthCallbackData{*code};
  }
  return std::string("No authorization code or error found in OAuth callback");
}

// Puts the message in place of each "{error}", escaped because it can hold text from the
// callback's query. The search goes on in the template behind the mark (7 characters), so an
// "{error}" inside the message is not expanded again.
std::string error_page(const std::string& html, const std::string& message) {
  const std::string escaped = velun::html_escaped(message);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = html.find("{error}", from)) != std::string::npos; from = at + 7)
    out += html.substr(from, at - from) + escaped;
  return out + html.substr(from);
}

// Sends the verifier whose hash went out as the challenge, which ties the code to this login.
// Failures come back as a string, success as the token record.
std::variant<OAuthCallbackResult, std::string> exchange_code_for_token(const std::string& auth_server_url,
                                                                       const std::string& code,
                                                                       const std::string& verifier,
                                                                       const std::string& key) {
  diag::info("Exchanging authorization code for access token with PKCE");
  const std::string url_text = strip_slashes(auth_server_url) + "/auth/v1/token?grant_type=pkce";
  velun::ordered_json body{{"auth_code", code}, {"code_verifier", verifier}};
  diag::debug("Token exchange URL: " + url_text);
  diag::debug("Code verifier length: " + std::to_string(verifier.size()) + " chars");

  // Starts without a response. The three checks below fill in just the error and so end in the
  // same branch as a failed send.
  http::Result result;
  auto [url, parse_error] = http::ParsedUrl::parse(url_text);
  if (!url) {
    result.error = "builder error: " + parse_error;
  } else if (auto refusal = http::transport_refusal(*url)) {
    result.error = "builder error: " + *refusal;
  } else if (std::any_of(key.begin(), key.end(), [](unsigned char c) { return c < 0x20 && c != '\t'; })) {
    result.error = "builder error: failed to parse header value";
  } else {
    http::Request request;
    request.method = "POST";
    request.url = &*url;
    request.headers = {{"Content-Type", "application/json"}, {"apikey", key}, {"Authorization", "Bearer " + key}};
    request.body = body.dump();
    request.user_agent = kUserAgent;
    request.connect_timeout_ms = kTimeoutMs;
    request.total_timeout_ms = kTimeoutMs;
    result = http::perform(request);
  }
  if (!result.response) {
    diag::error("OAuth token exchange network error: " + result.error);
    const auto low = lower(result.error);
    auto has = [&](const char* p) { return low.find(p) != std::string::npos; };
    if (has("peer is incompatible") || has("protocol version") || has("peerincompatible") ||
        (has("handshake") && (has("tls") || has("ssl"))))
      return "TLS version not supported: The authentication server appears to require an unsupported TLS version. "
             "Please contact support. Technical details: " + result.error;
    return "Failed to exchange code for token: " + result.error;
  }
  const long status = result.response->status;
  if (status < 200 || status > 299) {
    const std::string text = result.body_failed ? "Unknown error" : result.response->body;
    diag::error("Token exchange failed with status " + http::status_line(status) + ": " + text);
    return "Token exchange failed: " + text;
  }
  velun::json reply;
  try {
    if (result.body_failed) throw std::runtime_error(result.error);
    reply = parse_json_bounded(result.response->body);
  } catch (const std::exception& e) {
    return std::string("Failed to parse token response: ") + e.what();
  }
  diag::info("Token exchange successful");
  // The access token is the one member that must be there. A refresh token or lifetime of the
  // wrong type is dropped, and the login still succeeds.
  if (!reply.is_object() || !reply.contains("access_token") || !reply["access_token"].is_string())
    return std::string("No access_token in token response");
  OAuthCallbackResult out;
  out.access_token = reply["access_token"].get<std::string>();
  if (auto it = reply.find("refresh_token"); it != reply.end() && it->is_string()) out.refresh_token = it->get<std::string>();
  if (auto it = reply.find("expires_in"); it != reply.end()) {
    // Non-negative numbers such as 3600 are parsed as unsigned and take the second branch, which
    // leaves out values too large for a signed 64-bit integer. Fractions and strings leave the
    // lifetime empty.
    if (it->is_number_integer() && !it->is_number_unsigned()) out.expires_in = it->get<std::int64_t>();
    else if (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      out.expires_in = static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  return out;
}

// Affects logins that have not yet copied the opener. An empty one brings back the default
// launcher.
void set_browser_opener(BrowserOpener opener) {
  std::lock_guard lock(g_config_mutex);
  g_opener = std::move(opener);
}

void set_callback_wait(std::chrono::milliseconds wait) {
  std::lock_guard lock(g_config_mutex);
  g_wait = wait;
}

namespace {

// Blocks its thread from the opening of the browser until the callback, a failure or the time
// limit.
velun::Reply start_oauth_login(const std::string& provider, const std::string& auth_server_url, const std::string& key,
                               const std::string& success_html, const std::string& error_html) {
  diag::info("Starting OAuth login for provider: " + provider + " with auth server: " + auth_server_url);
  const std::string verifier = generate_code_verifier();
  const std::string challenge = generate_code_challenge(verifier);
  // 43 characters out of 62 give about 256 bits, so the value cannot be guessed.
  const std::string state = random_text(43);
  diag::debug("PKCE code_verifier generated: " + std::to_string(verifier.size()) + " chars");
  diag::debug("PKCE code_challenge: " + challenge);

  Listener listener;
  listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to loopback, so other machines cannot connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // The chain stops at the first call that fails, so errno still belongs to that call when the
  // message is made.
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.fd, 128) != 0 || ::fcntl(listener.fd, F_SETFL, O_NONBLOCK) != 0 || ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return velun::Reply::error("Failed to create OAuth callback server: " + os_error(errno));
  const int port = ntohs(addr.sin_port);
  const std::string callback = "http://127.0.0.1:" + std::to_string(port) + "/callback?state=";
  const std::string redirect = callback + state;
  // The log shows where the browser goes, never the state that proves the callback is ours.
  diag::info("OAuth callback URL: " + callback + "<state>");
  // Holds the real state and goes to the browser; the address logged next is built separately with
  // a placeholder.
  const std::string url = authorization_url(auth_server_url, provider, redirect, challenge);
  diag::info("Full OAuth URL: " + authorization_url(auth_server_url, provider, callback + "<state>", challenge));
  diag::info(std::string(40, '='));

  BrowserOpener opener;
  std::chrono::milliseconds wait;
  {
    std::lock_guard lock(g_config_mutex);
    opener = g_opener;
    wait = g_wait;
  }
  if (!opener) opener = velun::plugins::default_launcher();
  if (auto failure = opener(url)) {
    diag::error("Failed to open browser: " + *failure);
    return velun::Reply::error("Failed to open browser: " + *failure);
  }

  std::mutex slot_mutex;
  std::optional<Outcome> slot;
  std::atomic<bool> faulted = false;
  // Captures locals by reference, which holds because the join below comes before they go out of
  // scope.
  std::thread waiter([&] {
    try {
      auto outcome = wait_for_callback(listener.fd, state, success_html, error_html, wait);
      std::lock_guard lock(slot_mutex);
      slot = std::move(outcome);
    } catch (...) {
      // An exception that left the thread function would end the program, so it is turned into a
      // flag.
      faulted = true;
    }
  });
  waiter.join();
  ::close(listener.fd);
  // Marks the socket as closed. Otherwise the destructor would close the number again, which by
  // then may belong to another open file.
  listener.fd = -1;
  // Tested before the outcome: after a fault the slot is empty too and would be reported as a
  // timeout.
  if (faulted) return velun::Reply::error("OAuth callback server thread panicked");
  std::optional<Outcome> outcome;
  {
    std::lock_guard lock(slot_mutex);
    outcome = std::move(slot);
  }
  if (!outcome) return velun::Reply::error("OAuth callback timeout - no response received");
  if (auto* message = std::get_if<std::string>(&*outcome)) return velun::Reply::error(*message);
  diag::info("OAuth completed with authorization code flow, exchanging code...");
  // Reached just with a code whose state matched; the verifier leaves the program here for the
  // first time.
  auto result = exchange_code_for_token(auth_server_url, std::get<OAuthCallbackData>(*outcome).code, verifier, key);
  if (auto* message = std::get_if<std::string>(&result)) return velun::Reply::error(*message);
  return to_json(std::get<OAuthCallbackResult>(result));
}

}  // namespace

void register_oauth_commands(velun::CommandRegistry& commands) {
  // The wait for the browser takes up to two minutes: it gets a thread of its own, not a pool worker.
  commands.own_thread("start_oauth_login", [](velun::CommandContext& c) -> velun::Reply {
    auto provider = c.arg<std::string>("provider");
    auto auth_server_url = c.arg<std::string>("authServerUrl");
    auto key = c.arg<std::string>("supabaseKey");
    auto success_html = c.arg<std::string>("successHtml");
    auto error_html = c.arg<std::string>("errorHtml");
    return start_oauth_login(provider, auth_server_url, key, success_html, error_html);
  });
}

}  // namespace ludrin::auth
