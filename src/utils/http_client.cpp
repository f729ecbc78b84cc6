/*
 * Parses URLs, decides whether a URL may be requested and runs a blocking HTTP transfer with
 * libcurl. A ParsedUrl is made first and should pass transport_refusal before it goes to perform,
 * which does not repeat the loopback rule. perform gives libcurl the same parsed handle, so the
 * URL checked and the URL requested cannot differ. During the transfer on_header and on_body fill
 * a Transfer on perform's stack, which then becomes the Result together with the status and error
 * texts.
 */
#include "src/utils/http_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace ludrin::http {
namespace {

// libcurl's global set-up must come before its other calls; the once flag lets parse and perform
// both ask for it, from several threads if need be.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* out = nullptr;
  if (curl_url_get(url, which, &out, 0) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string text(out);
  curl_free(out);
  return text;
}

struct Transfer {
  Response response;
  std::size_t cap = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Checked before the append, so the body does not outgrow the cap: with a cap of 100 and 90
  // bytes held, 10 more fit and 11 are refused.
  if (t->response.body.size() + n > t->cap) {
    t->too_large = true;
    // Answering fewer bytes than were delivered makes libcurl abort the transfer; too_large lets
    // perform name the cause.
    return 0;
  }
  t->response.body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();  // an interim answer (100 Continue) is followed by the real one
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    auto value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    auto last = value.find_last_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    t->response.headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

}  // namespace

void ParsedUrl::Free::operator()(CURLU* u) const { curl_url_cleanup(u); }

std::pair<std::optional<ParsedUrl>, std::string> ParsedUrl::parse(const std::string& text) {
  global_init();
  ParsedUrl parsed;
  parsed.url_.reset(curl_url());
  if (!parsed.url_) return {std::nullopt, "out of memory"};
  // c_str() would end at an embedded null, and a shorter URL than the caller passed would be
  // parsed.
  if (text.find('\0') != std::string::npos) return {std::nullopt, "Malformed input to a URL function"};
  // Unknown schemes are let through here so that transport_refusal can refuse them by name.
  auto rc = curl_url_set(parsed.url_.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return {std::nullopt, curl_url_strerror(rc)};
  return {std::move(parsed), ""};
}

std::string ParsedUrl::scheme() const { return lower(part(url_.get(), CURLUPART_SCHEME).value_or("")); }

std::optional<std::string> ParsedUrl::host() const {
  auto h = part(url_.get(), CURLUPART_HOST);
  if (!h || h->empty()) return std::nullopt;
  return h;
}

int ParsedUrl::port() const {
  char* out = nullptr;
  // The flag fills in the scheme's own port when none is written, so an https URL without a port
  // gives 443.
  if (curl_url_get(url_.get(), CURLUPART_PORT, &out, CURLU_DEFAULT_PORT) != CURLUE_OK || out == nullptr) return -1;
  int port = std::atoi(out);
  curl_free(out);
  return port;
}

bool is_loopback_host(const ParsedUrl& url) {
  auto host = url.host();
  if (!host) return false;
  std::string h = lower(*host);
  if (h == "localhost") return true;
  // IPv6 hosts arrive in brackets, which inet_pton does not accept, so "[::1]" is tested as "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
    std::string inner = h.substr(1, h.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  // The parser has already turned short and numeric IPv4 forms into dotted quads; a name
  // that merely looks numeric is no address and is refused below.
  in_addr a4{};
  if (inet_pton(AF_INET, h.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  return false;
}

std::optional<std::string> transport_refusal(const ParsedUrl& url) {
  auto scheme = url.scheme();
  if (scheme == "https") return std::nullopt;
  if (scheme == "http") {
    if (is_loopback_host(url)) return std::nullopt;
    return "plain http is only used for loopback addresses; use https for " + url.host().value_or("this host");
  }
  return "unsupported URL scheme \"" + scheme + "\"";
}

// Blocks until the transfer ends; request.url must point to a live ParsedUrl throughout. A failure
// after the status arrived still yields a response: a 200 whose body breaks off gives status 200,
// the part received, body_failed and an error text.
Result perform(const Request& request) {
  global_init();
  Result result;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "failed to start an HTTP transfer";
    return result;
  }
  CURL* h = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer transfer;
  transfer.cap = request.max_answer_bytes;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CURLU, request.url->handle());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer is returned as it is; following it would request a URL that transport_refusal has
  // not seen.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  // Null turns off content decoding, so the body and its size limit concern the bytes as the
  // server encoded them.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  // An empty proxy string also overrides the proxy environment variables; with the option unset
  // libcurl would read them.
  if (!request.use_system_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
  if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (request.connection_share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, request.connection_share);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    // Changes the method word alone. A GET with a body needs it too, because setting POSTFIELDS
    // below would otherwise send a POST.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // The explicit size lets the body contain null bytes. libcurl does not copy the data, so
    // request.body must stay unchanged until the transfer ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }

  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, curl_slist_free_all);
  auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next != nullptr) {
      (void)list.release();
      // Append returns the head of the list it extended, usually the pointer already held, so
      // ownership is released first; a plain reset would free the list just extended. On a null
      // result the old list is kept.
      list.reset(next);
    }
  };
  // libcurl reads "name;" as a header with an empty value; "name:" would instead remove the
  // header.
  for (const auto& [name, value] : request.headers) add(value.empty() ? name + ";" : name + ": " + value);
  if (request.body) add("Expect:");  // no extra round trip before the body
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    result.error = curl_easy_strerror(rc);
    // The limit takes the place of libcurl's own write-error text, which would not tell why
    // on_body stopped.
    if (transfer.too_large)
      result.error += ": the answer is larger than " + std::to_string(request.max_answer_bytes) + " bytes";
    else if (errbuf[0] != '\0')
      result.error += std::string(": ") + errbuf;
    long os_errno = 0;
    if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0)
      result.error += ": " + std::string(std::strerror(static_cast<int>(os_errno))) + " (os error " +
                      std::to_string(os_errno) + ")";
  }
  // A status of 0 means no answer arrived, so response stays empty and error alone tells the
  // cause.
  if (status > 0) {
    transfer.response.status = status;
    result.response = std::move(transfer.response);
    result.body_failed = rc != CURLE_OK;
  }
  return result;
}

std::string reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // An unlisted code has no phrase, so status_line answers "599" without a trailing space.
    default: return "";
  }
}

std::string status_line(long status) {
  auto phrase = reason_phrase(status);
  return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + phrase;
}

}  // namespace ludrin::http
