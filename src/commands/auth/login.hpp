// login: password sign-in at the hosted identity service or at a self-hosted server.
#pragma once
#include <optional>
#include <string>

#include "velun/core/app.hpp"

namespace ludrin::auth {

struct LoginRequest {
  std::string server_url;
  std::string username;
  std::string password;
  std::optional<std::string> mfa_code;
  std::string supabase_key;
  std::string saas_server_url;
};

// The addresses with their trailing "/" removed.
std::string strip_trailing_slashes(std::string url);
// Whether `server_url` names the hosted service: the same address, or the same origin
// (scheme, host in any letter case, port with the scheme's default filled in).
bool is_hosted_service(const std::string& server_url, const std::string& saas_server_url);
// Unicode white space removed from both ends of UTF-8 text.
std::string trim_unicode_space(const std::string& text);
// The error text for a send failure's description.
std::string self_hosted_send_error(const std::string& error, const std::string& url);
std::string hosted_send_error(const std::string& error);

// The LoginResponse as JSON, or the error text.
velun::Reply login(const LoginRequest& request);

void register_login_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::auth
