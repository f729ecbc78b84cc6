// start_oauth_login: sign-in through the system browser with a PKCE proof and a one-shot
// loopback listener for the redirect.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "velun/core/app.hpp"

namespace ludrin::auth {

struct OAuthCallbackData {
  std::string code;
};

struct OAuthCallbackResult {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_in;
};
velun::ordered_json to_json(const OAuthCallbackResult& result);

// 128 letters and digits from the system's secure random source.
std::string generate_code_verifier();
// SHA-256 of the verifier, base64url without padding.
std::string generate_code_challenge(const std::string& verifier);
// Every byte but letters, digits and "-._~" as %XX.
std::string percent_encode(const std::string& text);
std::string authorization_url(const std::string& auth_server_url, const std::string& provider,
                              const std::string& redirect_uri, const std::string& challenge);
// The callback's code, or the error message. `expected_state` must match the `state` parameter.
std::variant<OAuthCallbackData, std::string> parse_oauth_callback(const std::string& url,
                                                                  const std::string& expected_state);
std::variant<OAuthCallbackResult, std::string> exchange_code_for_token(const std::string& auth_server_url,
                                                                       const std::string& code,
                                                                       const std::string& verifier,
                                                                       const std::string& key);
// `html` with every "{error}" replaced by the HTML-escaped message.
std::string error_page(const std::string& html, const std::string& message);

// Hands the authorization URL to the user's browser; an error text on failure.
using BrowserOpener = std::function<std::optional<std::string>(const std::string& url)>;
// Tests install a browser of their own; an empty opener restores the desktop's default.
void set_browser_opener(BrowserOpener opener);
// How long the listener waits for the browser (two minutes unless a test shortens it).
void set_callback_wait(std::chrono::milliseconds wait);

void register_oauth_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::auth
