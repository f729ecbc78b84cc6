/*
 * Lets pages make HTTP requests in steps, with libcurl doing the transfer. The fetch command
 * checks the request against the URL scopes and stores it under an id; fetch_send performs it and
 * answers status and headers with a second id for the body, which fetch_read_body hands over once.
 * Two cancel commands drop a request or an unread body. The request and body maps and the id
 * counter are shared under one mutex, which is released during the transfer so that other commands
 * can proceed.
 */
#include "velun/plugins/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "velun/core/url.hpp"

namespace velun::plugins {
namespace {

// The -1 for other schemes lets two URLs without a port compare as equal.
int default_port(const std::string& scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : -1; }

bool header_text_ok(const std::string& text) {
  // A CR or LF would start another header line, and a NUL would cut short the C string given to
  // curl.
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string trim(std::string s) {
  // Takes unsigned char because std::isspace is undefined for negative values.
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

// Lives on the stack of perform and reaches the curl callbacks as their user pointer. The
// cancelled pointer must be set before the transfer starts, because on_progress follows it
// unchecked.
struct Transfer {
  HttpResponse response;
  const std::atomic<bool>* cancelled = nullptr;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A body of exactly the maximum still passes. Returning 0 for a non-empty chunk makes curl stop
  // with a write error, and the flag lets perform report the real cause.
  if (t->response.body.size() + n > HttpPlugin::kMaxBodyBytes) {
    t->too_large = true;
    return 0;
  }
  t->response.body.insert(t->response.body.end(), reinterpret_cast<unsigned char*>(data),
                          reinterpret_cast<unsigned char*>(data) + n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Interim responses such as 100 come before the final one, so only the last block's headers are
  // kept. In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 leave "Not Found"; "HTTP/2 200" has
  // no second space and gives an empty text.
  if (line.rfind("HTTP/", 0) == 0) {  // a new status line starts a new header block
    t->response.headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    t->response.status_text = second == std::string::npos ? "" : line.substr(second + 1);
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    // Splits at the first colon, so a value that contains colons stays whole. Repeated names
    // remain separate entries in order of arrival.
    t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  // Anything other than the full size would make curl abort the transfer.
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes curl abort, which is how a cancel from another thread ends a running
  // transfer.
  return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

json header_list(const std::vector<std::pair<std::string, std::string>>& headers) {
  json list = json::array();
  // Pairs instead of an object, so that repeated headers such as Set-Cookie all survive.
  for (const auto& [name, value] : headers) list.push_back(json::array({name, value}));
  return list;
}

}  // namespace

bool url_scope_pattern_match(const std::string& pattern, const std::string& url) {
  auto p = parse_url(pattern);
  auto u = parse_url(url);
  if (!p || !u || !p->host || !u->host) return false;
  if (p->scheme != u->scheme) return false;
  if (*p->host != "*" && *p->host != *u->host) return false;
  // A missing port counts as the scheme's default: an https pattern without a port matches a URL
  // with port 443 but not one with 8443.
  if (p->port.value_or(default_port(p->scheme)) != u->port.value_or(default_port(u->scheme))) return false;
  std::string path_pattern = p->rest.empty() ? "/*" : p->rest;
  std::string path = u->rest.empty() ? "/" : u->rest;
  return glob_match(path_pattern, path);
}

bool UrlScope::permits(const std::string& url) const {
  // Deny is checked first and wins over any allow entry. A URL that matches neither list is
  // refused, and so is every URL when allow is empty.
  for (const auto& pattern : deny)
    if (url_scope_pattern_match(pattern, url)) return false;
  for (const auto& pattern : allow)
    if (url_scope_pattern_match(pattern, url)) return true;
  return false;
}

void HttpPlugin::initialize(AppHandle&, const json& settings) {
  if (!settings.is_object()) return;
  auto scope = settings.find("scope");
  if (scope == settings.end() || !scope->is_object()) return;
  // A missing or non-array list is skipped without affecting the other one.
  for (const char* key : {"allow", "deny"}) {
    auto list = scope->find(key);
    if (list == scope->end() || !list->is_array()) continue;
    for (const auto& value : *list) {
      // {"url": pattern} or a bare pattern
      std::string pattern = value.is_object() ? value.value("url", "") : value.is_string() ? value.get<std::string>() : "";
      if (pattern.empty()) continue;
      (std::string(key) == "allow" ? scope_.allow : scope_.deny).push_back(pattern);
    }
  }
}

// Callers hold mutex_. Requests and bodies draw from the same counter, so a body id differs from
// the id of its request.
std::uint32_t HttpPlugin::next_rid() { return ++last_rid_; }

std::variant<HttpResponse, std::string> HttpPlugin::perform(const HttpRequest& request,
                                                            const std::atomic<bool>& cancelled) {
  // A function-local static runs the global start-up once even when threads race here; a failure
  // is remembered and not retried.
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!initialised) return std::string("the HTTP library could not start");
  CURL* curl = curl_easy_init();
  if (!curl) return std::string("the HTTP library could not start");
  Transfer transfer;
  transfer.cancelled = &cancelled;
  curl_slist* headers = nullptr;
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    // curl copies the text, so the temporary string may go away after the call.
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    has_content_type = has_content_type || lower == "content-type";
  }
  // Without this curl would add "Expect: 100-continue" to larger bodies and wait for the answer.
  headers = curl_slist_append(headers, "Expect:");
  // Otherwise curl would label a body set through CURLOPT_POSTFIELDS as a URL-encoded form.
  if (request.body && !has_content_type) headers = curl_slist_append(headers, "Content-Type: application/octet-stream");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects come back to the caller as ordinary responses. Following one here would reach a URL
  // that fetch has not checked against the scopes.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for timeouts, which does not work well in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // CURLOPT_CUSTOMREQUEST only changes the method word; without NOBODY curl would wait for a body
  // that a HEAD response never carries.
  if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (request.body) {
    // curl keeps this pointer without copying, so the request must stay unchanged until the
    // transfer ends. The explicit size lets the body contain NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // curl calls the progress function only when this is off, so cancelling depends on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Zeroed so that an empty first byte shows that curl wrote no detail; the generic text for the
  // code is used then.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // Must be read before the handle is cleaned up.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (code != CURLE_OK) {
    // Tested first, because an abort through on_progress would otherwise appear as a general
    // sending error. A cancel that arrives after a successful transfer has no effect here.
    if (cancelled.load()) return std::string("Request cancelled");
    if (transfer.too_large) return std::string("response body too large");
    return std::string("error sending request for url (") + request.url + "): " + (error[0] ? error : curl_easy_strerror(code));
  }
  transfer.response.status = status;
  transfer.response.url = request.url;
  return std::move(transfer.response);
}

void HttpPlugin::register_commands(PluginCommands& commands) {
  commands.sync("fetch", [this](CommandContext& c) -> Reply {
    auto config = c.arg<json>("clientConfig");
    if (!config.is_object()) return Reply::error("invalid args `clientConfig` for command `fetch`: expected an object");
    HttpRequest request;
    request.url = config.value("url", "");
    request.method = config.value("method", "GET");
    // Lets "head" reach the HEAD case in perform.
    std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                   [](unsigned char ch) { return std::toupper(ch); });
    auto url = parse_url(request.url);
    if (!url || !url->host || (url->scheme != "http" && url->scheme != "https")) return Reply::error("url not allowed on the configured scope: " + request.url);
    // The URL scope the access gate granted, and the plugin's own when it has one configured;
    // with neither, nothing may be fetched.
    const bool in_gate_scope = c.scope() ? c.scope()->permits_url(request.url) : !scope_.allow.empty();
    // With only a gate scope this is true and the gate decides. With only an own allow list the
    // line above is true and the own scope decides. With both, each must permit the URL; with
    // neither, both values are false.
    const bool in_own_scope = scope_.allow.empty() ? c.scope().has_value() : scope_.permits(request.url);
    if (!in_gate_scope || !in_own_scope)
      return Reply::error("url not allowed on the configured scope: " + request.url);
    if (!header_text_ok(request.method) || request.method.empty()) return Reply::error("invalid HTTP method: " + request.method);
    if (auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
      // [[name, value], ...] or {name: value, ...}
      std::vector<std::pair<json, json>> pairs;
      if (headers->is_array()) {
        for (const auto& pair : *headers) {
          if (!pair.is_array() || pair.size() != 2) return Reply::error("invalid header: " + pair.dump());
          // The array form keeps order and repeated names, which an object cannot express.
          pairs.emplace_back(pair[0], pair[1]);
        }
      } else if (headers->is_object()) {
        for (const auto& [name, value] : headers->items()) pairs.emplace_back(name, value);
      } else {
        return Reply::error("invalid headers: " + headers->dump());
      }
      for (const auto& [name_json, value_json] : pairs) {
        if (!name_json.is_string() || !value_json.is_string()) return Reply::error("invalid header: " + name_json.dump());
        auto name = name_json.get<std::string>();
        auto value = value_json.get<std::string>();
        // A colon inside the name would move the point where the header line is split into name
        // and value.
        if (name.empty() || name.find(':') != std::string::npos || !header_text_ok(name) || !header_text_ok(value))
          return Reply::error("invalid header: " + name);
        request.headers.emplace_back(std::move(name), std::move(value));
      }
    }
    if (auto data = config.find("data"); data != config.end() && data->is_string()) request.body = data->get<std::string>();
    // A negative, fractional or non-numeric timeout is ignored and the default stays.
    if (auto timeout = config.find("connectTimeout"); timeout != config.end() && timeout->is_number_unsigned())
      request.connect_timeout = std::chrono::milliseconds(timeout->get<std::uint64_t>());
    std::lock_guard lock(mutex_);
    auto rid = next_rid();
    requests_[rid].request = std::move(request);
    return rid;
  });

  commands.async("fetch_send", [this](CommandContext& c) -> Reply {
    auto rid = c.arg<std::uint32_t>("rid");
    HttpRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(rid);
      if (it == requests_.end()) return Reply::error("unknown request id " + std::to_string(rid));
      if (it->second.sending) return Reply::error("request " + std::to_string(rid) + " is already sent");
      // Set under the lock, so a second fetch_send for the same id is refused and fetch_cancel
      // signals the transfer instead of erasing the entry.
      it->second.sending = true;
      // Copied along with the shared flag, so the transfer can run without the mutex while
      // fetch_cancel takes it to set the flag.
      request = it->second.request;
      cancelled = it->second.cancelled;
    }
    // Catches a cancel that arrived after the lock was released, before any connection is made.
    auto outcome = cancelled->load() ? std::variant<HttpResponse, std::string>(std::string("Request cancelled"))
                                     : perform(request, *cancelled);
    std::lock_guard lock(mutex_);
    // Success, failure and cancel all remove the request, so its id cannot be sent again.
    requests_.erase(rid);
    if (auto* error = std::get_if<std::string>(&outcome)) return Reply::error(*error);
    auto& response = std::get<HttpResponse>(outcome);
    auto body_rid = next_rid();
    // The body stays in memory until fetch_read_body takes it or fetch_cancel_body drops it.
    bodies_[body_rid] = std::move(response.body);
    return json{{"status", response.status},
                {"statusText", response.status_text},
                {"url", response.url},
                {"headers", header_list(response.headers)},
                {"rid", body_rid}};
  });

  commands.async("fetch_read_body", [this](CommandContext& c) -> Reply {
    auto rid = c.arg<std::uint32_t>("rid");
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(rid);
    if (it == bodies_.end()) return Reply::error("unknown response id " + std::to_string(rid));
    // Moved out before the erase invalidates the iterator. A second read of the same id gets the
    // unknown-id error.
    Bytes body = std::move(it->second);
    bodies_.erase(it);
    return Reply::bytes(std::move(body));
  });

  commands.sync("fetch_cancel", [this](CommandContext& c) -> Reply {
    auto rid = c.arg<std::uint32_t>("rid");
    std::lock_guard lock(mutex_);
    // An unknown or finished id is no error: a cancel may arrive just after the transfer has
    // ended.
    if (auto it = requests_.find(rid); it != requests_.end()) {
      if (it->second.sending) it->second.cancelled->store(true);  // the transfer stops and answers the cancel
      else requests_.erase(it);
    }
    return nullptr;
  });

  commands.sync("fetch_cancel_body", [this](CommandContext& c) -> Reply {
    auto rid = c.arg<std::uint32_t>("rid");
    std::lock_guard lock(mutex_);
    // Erasing an absent id does nothing, so this may follow a completed read.
    bodies_.erase(rid);
    return nullptr;
  });
}

}  // namespace velun::plugins
