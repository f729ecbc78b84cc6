/*
 * Saves, reads and clears two tokens through one set of functions, with a constant TokenKind
 * telling them which token they work on. A save that lands in one place then tries to remove the
 * copy in the other, because reads ask the keychain first and turn to the file only when it yields
 * nothing. Clearing works on both places whichever holds the token. The commands keep no token in
 * memory between calls: each opens the keychain entry and the store file anew.
 */
#include "src/commands/auth/token_store.hpp"

#include <cstdlib>

#include "config/build_settings.hpp"
#include "src/utils/diag_log.hpp"
#include "src/utils/text.hpp"
#include "velun/core/url.hpp"
#include "velun/plugins/store.hpp"

namespace ludrin {
namespace {
using velun::Reply;
using keyring::Delete;
using keyring::Read;

// What tells the two tokens apart.
struct TokenKind {
  const char* word;        // "auth" or "refresh", as the log lines name it
  const char* account;     // keychain account
  const char* file_key;    // key in tokens.json
  const char* test_switch; // environment variable that makes opening the entry fail (test builds)
  // Selects what only the auth token gets: trimming and the empty check on save, and the log lines
  // around opening its entry.
  bool is_auth;
};
constexpr TokenKind kAuth{"auth", "auth-token", "auth_token", "VANTOREL_PDF_TEST_FORCE_AUTH_KEYRING_FAIL", true};
constexpr TokenKind kRefresh{"refresh", "refresh-token", "refresh_token", "VANTOREL_PDF_TEST_FORCE_REFRESH_KEYRING_FAIL", false};

// Returns a std::string so that a literal can be joined to it with +, which two plain char
// pointers do not allow.
std::string word(const TokenKind& k) { return k.word; }

// Presence is what counts, not the value: a variable set to "0" still switches the failure on.
// Builds without kTestHooks return before the environment is read.
bool switch_set(const char* name) {
  if (!config::kTestHooks) return false;
  const char* v = std::getenv(name);
  return v != nullptr && velun::is_valid_utf8(v);
}

// Gives back either an entry with an empty message, or a null entry with the reason in the
// message. Callers test the entry. The forced failure returns before the keychain is touched, so
// it takes the same fallback path as a real one.
KeyringEntryResult open_entry(keyring::Keyring& keyring, const TokenKind& kind) {
  if (switch_set(kind.test_switch)) return {nullptr, "Forced keyring failure for tests"};
  if (kind.is_auth)
    diag::debug(std::string("Creating keyring entry with service='") + kKeyringService + "' username='" + kind.account + "'");
  std::string error;
  auto entry = keyring.open(kKeyringService, kind.account, error);
  if (!entry) {
    if (kind.is_auth) diag::error("Failed to create keyring entry: " + error);
    return {nullptr, "Failed to access keyring: " + error};
  }
  if (kind.is_auth) diag::debug("Keyring entry created successfully");
  return {std::move(entry), {}};
}

// A keyring registered in the app's state comes first; with no such state, or a null pointer in
// it, the system one is used. The caller only borrows the reference.
keyring::Keyring& keyring_of(velun::AppHandle& app) {
  if (auto* state = app.try_state<keyring::KeyringState>(); state && state->keyring) return *state->keyring;
  return *keyring::secret_service();
}

std::string access_error(const std::string& e) { return "Failed to access tokens store: " + e; }
std::string save_error(const std::string& e) { return "Failed to save tokens store: " + e; }

// An auth token " abc " is stored as "abc", while a refresh token is stored exactly as received.
// Keychain trouble alone does not fail the command; an error reply comes from an empty auth token
// or from the store file.
Reply save_token(velun::CommandContext& c, const TokenKind& kind) {
  std::string token = c.arg<std::string>("token");
  auto& keyring = keyring_of(c.app());
  // Becomes true only once the keychain has returned the same token that was written, for both
  // kinds.
  bool in_keyring = false;
  if (kind.is_auth) {
    // Trimming comes before any storage is touched, so a token made only of whitespace is refused
    // and an earlier saved token stays as it was.
    std::string trimmed(trim_unicode_whitespace(token));
    if (trimmed.empty()) {
      diag::warn("Attempted to save empty auth token");
      return Reply::error("Token cannot be empty");
    }
    if (trimmed.size() != token.size()) diag::debug("Auth token had surrounding whitespace; storing trimmed token");
    token = std::move(trimmed);
    auto opened = open_entry(keyring, kind);
    // The chain stops at the first step that fails: open, write, read back. set_password returns
    // an error text or nothing, so a true result there means failure. The comparison catches a
    // keychain that accepts a write without keeping it.
    if (!opened.entry) {
      diag::info("Keyring entry unavailable for auth token: " + opened.message + " - using Velun Store fallback");
    } else if (auto err = opened.entry->set_password(token)) {
      diag::info("Keyring set failed for auth token: " + *err + " - using Velun Store fallback");
    } else if (auto back = opened.entry->get_password(); back.kind != Read::Kind::Value || back.value != token) {
      diag::info("Keyring did not persist auth token - using Velun Store fallback");
    } else {
      in_keyring = true;
    }
  } else {
    diag::info("Saving refresh token - trying keyring first");
    in_keyring = try_save_refresh_token_to_keyring(keyring, token);
    if (!in_keyring) diag::info("Keyring did not persist refresh token - using Velun Store fallback");
  }

  if (in_keyring) {
    // The keychain holds it now: drop an older fallback copy. Failures here change nothing.
    if (auto file = velun::store::open(c.app(), kTokensFileName); file && file->has(kind.file_key)) {
      // A copy left here would come back as soon as the keychain could not supply a token, since
      // get_token then turns to this file.
      file->erase(kind.file_key);
      (void)file->save();
    }
    diag::info(kind.is_auth ? "Auth token saved to keyring" : "Refresh token saved to keyring");
    return nullptr;
  }

  auto file = velun::store::open(c.app(), kTokensFileName);
  if (!file) return Reply::error(access_error(file.error));
  file->set(kind.file_key, token);
  // Saving comes before the keychain delete below, so a failed save returns without removing the
  // entry as well.
  if (auto err = file->save()) return Reply::error(save_error(*err));
  // An older token left in the keychain would win over the file at the next read: remove it.
  if (auto opened = open_entry(keyring, kind); opened.entry) {
    auto removed = opened.entry->delete_credential();
    if (removed.kind == Delete::Kind::Error)
      diag::warn("Could not remove an older keyring " + word(kind) + " token: " + removed.error);
  }
  diag::info(kind.is_auth ? "Auth token saved to Velun Store (fallback)" : "Refresh token saved to Velun Store (fallback)");
  return nullptr;
}

// Keychain failures are logged and passed over, so the one error reply is for a store file that
// cannot be opened. Null means that neither place had a token.
Reply get_token(velun::CommandContext& c, const TokenKind& kind) {
  auto opened = open_entry(keyring_of(c.app()), kind);
  if (!opened.entry) {
    diag::warn("Keyring entry unavailable for " + word(kind) + " token: " + opened.message + " - trying Velun Store");
  } else {
    auto read = opened.entry->get_password();
    if (read.kind == Read::Kind::Value) {
      if (!kind.is_auth) diag::info("Refresh token retrieved from keyring");
      return read.value;
    }
    if (read.kind == Read::Kind::NoEntry)
      diag::debug("No " + word(kind) + " token in keyring, trying Velun Store");
    else
      diag::warn("Keyring error reading " + word(kind) + " token: " + read.error + " - trying Velun Store");
  }
  auto file = velun::store::open(c.app(), kTokensFileName);
  if (!file) return Reply::error(access_error(file.error));
  auto stored = file->get(kind.file_key);
  // A value of another type under this key counts as no token, not as an error.
  if (stored && stored->is_string()) {
    if (!kind.is_auth) diag::info("Refresh token retrieved from Velun Store");
    return *stored;
  }
  if (!kind.is_auth) diag::info("No refresh token found");
  return nullptr;
}

// A keychain failure does not stop the work: the file copy is still erased and saved, and the
// keychain problem is reported last. A file error returns earlier and so takes precedence.
Reply clear_token(velun::CommandContext& c, const TokenKind& kind) {
  if (!kind.is_auth) diag::info("Clearing refresh token from all storage");
  // Whether a token may still be in the keychain afterwards, and why.
  std::optional<std::string> left_behind;
  auto opened = open_entry(keyring_of(c.app()), kind);
  if (!opened.entry) {
    diag::warn("Keyring entry unavailable while clearing " + word(kind) + " token: " + opened.message +
               " - clearing Velun Store fallback only");
    // An entry that cannot be opened may still hold a token, so the command ends in an error even
    // when the file was cleared.
    left_behind = opened.message;
  } else {
    auto removed = opened.entry->delete_credential();
    if (removed.kind == Delete::Kind::Error) {
      diag::warn((kind.is_auth ? "Failed to delete keyring credential: " : "Failed to delete keyring refresh token: ") +
                 removed.error + ". Attempting overwrite with empty token.");
      // Overwriting is the second attempt after a failed delete. If it succeeds, left_behind stays
      // unset and the token counts as cleared; if it fails too, the reply carries the delete's
      // error and the overwrite's goes to the log only.
      if (auto err = opened.entry->set_password("")) {
        diag::warn("Failed to overwrite keyring " + word(kind) + " token: " + *err);
        left_behind = removed.error;
      }
    }
  }
  auto file = velun::store::open(c.app(), kTokensFileName);
  if (!file) return Reply::error(access_error(file.error));
  file->erase(kind.file_key);
  if (auto err = file->save()) return Reply::error(save_error(*err));
  // Saying "cleared" while the keychain still holds the token would bring it back at the next read.
  if (left_behind) return Reply::error("Failed to clear " + word(kind) + " token from keyring: " + *left_behind);
  if (!kind.is_auth) diag::info("Refresh token cleared");
  return nullptr;
}

}  // namespace

KeyringEntryResult get_keyring_entry(keyring::Keyring& keyring) { return open_entry(keyring, kAuth); }
KeyringEntryResult get_refresh_token_keyring_entry(keyring::Keyring& keyring) { return open_entry(keyring, kRefresh); }

// A true result from set_password is an error, hence the test without a negation. On a mismatch
// the written value stays in the keychain; save_token tries to delete it after its fallback save.
bool try_save_refresh_token_to_keyring(keyring::Keyring& keyring, const std::string& token) {
  auto opened = open_entry(keyring, kRefresh);
  if (!opened.entry || opened.entry->set_password(token)) return false;
  auto back = opened.entry->get_password();
  return back.kind == Read::Kind::Value && back.value == token;
}

void register_token_commands(velun::CommandRegistry& commands) {
  // The lambdas capture nothing: kAuth and kRefresh are namespace constants, so the references
  // stay valid however long an async command runs.
  commands.async("save_auth_token", [](velun::CommandContext& c) { return save_token(c, kAuth); });
  commands.async("get_auth_token", [](velun::CommandContext& c) { return get_token(c, kAuth); });
  commands.async("clear_auth_token", [](velun::CommandContext& c) { return clear_token(c, kAuth); });
  commands.async("save_refresh_token", [](velun::CommandContext& c) { return save_token(c, kRefresh); });
  commands.async("get_refresh_token", [](velun::CommandContext& c) { return get_token(c, kRefresh); });
  commands.async("clear_refresh_token", [](velun::CommandContext& c) { return clear_token(c, kRefresh); });
}

}  // namespace ludrin
