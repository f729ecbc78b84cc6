/*
 * Takes one HTTP request out of a binary frame, relays it to a loopback server and packs the
 * answer into a frame of the same layout. The registered command parses the frame into a
 * RequestFrame, relay checks and sends it, and build_reply_frame encodes what came back. Parsing
 * stops at the first problem and hands back its text, which becomes the error reply. The curl
 * share is the one state kept between calls: it is built on first use and never freed.
 */
#include "src/commands/local_proxy/local_proxy.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "src/utils/http_client.hpp"
#include "src/utils/strict_json.hpp"

namespace ludrin::local_proxy {
namespace {

constexpr const char* kPrefix = "proxy_local_pdf_request: ";
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTotalTimeoutMs = 10 * 60'000;  // long documents take the server a while

// Space, colon and line breaks are not in the set, so a method or header name cannot spill into
// the rest of its line.
bool is_tchar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}
// The empty check is needed because all_of is true for an empty string.
bool is_token(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return is_tchar(c); });
}
// Bytes from 0x80 up pass, so UTF-8 values get through. CR, LF and NUL fail, so a value cannot
// start another header line.
bool request_value_ok(const std::string& v) {
  return std::all_of(v.begin(), v.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); });
}
// Stricter than the request check: bytes above 0x7E fail too, so the values kept are plain ASCII
// and fit the JSON head.
bool answer_value_ok(const std::string& v) {
  return std::all_of(v.begin(), v.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::string type_name(const velun::json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "boolean";
  if (j.is_number()) return "number";
  if (j.is_string()) return "string";
  if (j.is_array()) return "array";
  return "object";
}

// Connections to the loopback servers are kept between calls through one share object.
struct SharedConnections {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, indexed by curl_lock_data, so work on the DNS cache
  // does not wait for the connection cache.
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

SharedConnections& shared_connections() {
  // The static initializer runs once even when several first calls arrive together; the others
  // wait until the share is set up. With only a pointer held, no destructor takes the mutexes away
  // at exit.
  static SharedConnections* shared = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto* s = new SharedConnections();  // lives as long as the process
    s->share = curl_share_init();
    if (s->share != nullptr) {
      curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<SharedConnections*>(user)->locks[data].lock();
      });
      curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
        static_cast<SharedConnections*>(user)->locks[data].unlock();
      });
      // Both lock callbacks cast this pointer back to reach the mutexes, so it must be set before
      // a request uses the share.
      curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return s;
  }();
  return *shared;
}

}  // namespace

std::variant<RequestFrame, std::string> parse_request_frame(const velun::Bytes& frame) {
  if (frame.size() < 4) return std::string(kPrefix) + "frame too short";
  // Widened to 64 bits before the shifts, so 4 + n below cannot wrap. Bytes 00 00 01 2C give n =
  // 300: the frame must then hold at least 304 bytes, and exactly 304 means an empty body.
  const std::uint64_t n = (std::uint64_t{frame[0]} << 24) | (std::uint64_t{frame[1]} << 16) |
                          (std::uint64_t{frame[2]} << 8) | std::uint64_t{frame[3]};
  if (frame.size() < 4 + n) return std::string(kPrefix) + "frame truncated";
  const auto head_begin = frame.begin() + 4;
  const auto head_end = head_begin + static_cast<std::ptrdiff_t>(n);

  velun::json head;
  try {
    head = parse_json_strict(head_begin, head_end);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  if (!head.is_object()) return "invalid type: " + type_name(head) + ", expected a request head object";
  RequestFrame out;
  // Presence is checked first because operator[] would insert a null for a missing key, and the
  // caller would read about a wrong type instead of a missing field.
  for (const char* name : {"method", "url", "headers"})
    if (!head.contains(name)) return std::string("missing field `") + name + "`";
  if (!head["method"].is_string()) return "invalid type: " + type_name(head["method"]) + ", expected a string for `method`";
  if (!head["url"].is_string()) return "invalid type: " + type_name(head["url"]) + ", expected a string for `url`";
  const auto& headers = head["headers"];
  if (!headers.is_array()) return "invalid type: " + type_name(headers) + ", expected an array for `headers`";
  for (const auto& pair : headers) {
    // One malformed pair refuses the whole frame, whereas relay merely skips a well-formed pair
    // whose name or value is not allowed.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return "invalid value in `headers`: expected a pair of strings";
    out.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  out.method = head["method"].get<std::string>();
  out.url = head["url"].get<std::string>();
  out.body.assign(head_end, frame.end());
  return out;
}

velun::Bytes build_reply_frame(const ResponseHead& head, const std::string& body) {
  // Names in lower case, in order of first appearance, each name's values together.
  std::vector<std::string> order;
  // The map sorts by name, so `order` keeps the first appearances. Set-Cookie: a, X-Id: 1,
  // set-cookie: b come out as set-cookie a, set-cookie b, x-id 1.
  std::map<std::string, std::vector<std::string>> values;
  for (const auto& [name, value] : head.headers) {
    // Skipped before the name is recorded, so a name whose values all fail does not appear in the
    // reply.
    if (!answer_value_ok(value)) continue;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto& list = values[lower];
    if (list.empty()) order.push_back(lower);
    list.push_back(value);
  }
  velun::ordered_json meta;
  meta["status"] = static_cast<std::uint16_t>(head.status);
  meta["statusText"] = http::reason_phrase(head.status);
  meta["headers"] = velun::ordered_json::array();
  for (const auto& name : order)
    for (const auto& value : values[name]) meta["headers"].push_back({name, value});
  // With the replace handler, invalid UTF-8, for instance in a header name, becomes a replacement
  // character; the default handler would throw.
  const std::string text = meta.dump(-1, ' ', false, velun::ordered_json::error_handler_t::replace);

  velun::Bytes out;
  out.reserve(4 + text.size() + body.size());
  const auto m = static_cast<std::uint32_t>(text.size());
  out.push_back(static_cast<std::uint8_t>(m >> 24));
  out.push_back(static_cast<std::uint8_t>(m >> 16));
  out.push_back(static_cast<std::uint8_t>(m >> 8));
  out.push_back(static_cast<std::uint8_t>(m));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

velun::Reply relay(const RequestFrame& frame) {
  // One parse of the URL serves both the loopback check and the request itself.
  auto [url, url_error] = http::ParsedUrl::parse(frame.url);
  if (!url) return velun::Reply::error(url_error);
  if (!http::is_loopback_host(*url)) return velun::Reply::error(std::string(kPrefix) + "refusing non-loopback url: " + frame.url);
  if (!is_token(frame.method)) return velun::Reply::error("invalid HTTP method");
  // The transport's limit covers the whole frame including head room, so with a short head a body
  // slightly over the cap can still arrive. This holds the body alone to it.
  if (frame.body.size() > kMaxBodyBytes)
    return velun::Reply::error(std::string(kPrefix) + "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes");

  http::Request request;
  request.method = frame.method;
  // Points into the local `url`, which has to outlive the perform call below.
  request.url = &*url;
  for (const auto& [name, value] : frame.headers)
    if (is_token(name) && request_value_ok(value)) request.headers.emplace_back(name, value);
  if (!frame.body.empty()) request.body = frame.body;
  request.connect_timeout_ms = kConnectTimeoutMs;
  request.total_timeout_ms = kTotalTimeoutMs;
  request.max_answer_bytes = kMaxBodyBytes;
  request.use_system_proxy = false;  // loopback traffic never goes through a proxy
  request.connection_share = shared_connections().share;

  auto result = http::perform(request);
  // A body that failed counts as an error even though status and headers arrived, so a partial
  // document is not passed on as an answer.
  if (!result.response || result.body_failed) return velun::Reply::error(result.error);
  ResponseHead head{result.response->status, std::move(result.response->headers)};
  return velun::Reply::bytes(build_reply_frame(head, result.response->body));
}

void register_local_proxy_commands(velun::CommandRegistry& commands) {
  commands.async("proxy_local_pdf_request", [](velun::CommandContext& c) -> velun::Reply {
    if (!c.has_body()) return velun::Reply::error(std::string(kPrefix) + "expected a raw body");
    auto parsed = parse_request_frame(c.take_body());
    if (auto* error = std::get_if<std::string>(&parsed)) return velun::Reply::error(*error);
    return relay(std::get<RequestFrame>(parsed));
  });
  // The frame is counted while it arrives: a body past the cap (with room for the frame's
  // length and a generous head) is refused before it is all in memory.
  commands.limit_body("proxy_local_pdf_request",
                      {4 + kMaxHeadBytes + kMaxBodyBytes, std::string(kPrefix) + "request body larger than " +
                                                              std::to_string(kMaxBodyBytes) + " bytes"});
}

}  // namespace ludrin::local_proxy
