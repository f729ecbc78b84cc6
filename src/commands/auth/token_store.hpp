// The token store: the signed-in user's auth token and refresh token, each in the system
// keychain (service "ludrin-paper"), with the fallback file "tokens.json" when the keychain
// cannot be opened, refuses the write or does not give back what was written.
// No log line carries a token or any part of one.
#pragma once
#include <memory>
#include <string>

#include "src/commands/auth/keyring.hpp"
#include "velun/core/app.hpp"

namespace ludrin {

inline constexpr const char* kKeyringService = "ludrin-paper";
inline constexpr const char* kTokensFileName = "tokens.json";

struct KeyringEntryResult {
  std::unique_ptr<keyring::Entry> entry;
  std::string message;  // when opening failed
};

// Open the auth and the refresh entry (honouring the test switches in builds made for tests).
KeyringEntryResult get_keyring_entry(keyring::Keyring& keyring);
KeyringEntryResult get_refresh_token_keyring_entry(keyring::Keyring& keyring);
// Write, read back and compare; false on any failure, silently.
bool try_save_refresh_token_to_keyring(keyring::Keyring& keyring, const std::string& token);

// save/get/clear_auth_token, save/get/clear_refresh_token.
void register_token_commands(velun::CommandRegistry& commands);

}  // namespace ludrin
