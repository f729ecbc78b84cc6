// The system keychain as the token store sees it: generic secrets named by a service and an
// account. Opening an entry only names it; the keychain is touched by the read, write or
// delete that follows. The Secret Service implementation lives in keyring_secret_service.cpp;
// tests put a scriptable fake in its place through `KeyringState`.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace ludrin::keyring {

struct Read {
  enum class Kind { Value, NoEntry, Error } kind = Kind::NoEntry;
  std::string value;  // Kind::Value
  std::string error;  // Kind::Error
};

struct Delete {
  enum class Kind { Deleted, NoEntry, Error } kind = Kind::Deleted;
  std::string error;
};

class Entry {
 public:
  virtual ~Entry() = default;
  // Answers the error text, or nothing on success.
  virtual std::optional<std::string> set_password(const std::string& secret) = 0;
  virtual Read get_password() = 0;
  virtual Delete delete_credential() = 0;
};

class Keyring {
 public:
  virtual ~Keyring() = default;
  // Names the item; on failure answers nullptr with the reason in `error`.
  virtual std::unique_ptr<Entry> open(const std::string& service, const std::string& account, std::string& error) = 0;
};

// The login keychain through the Secret Service (libsecret).
std::shared_ptr<Keyring> secret_service();

// Managed state that replaces the keychain (tests); without it the Secret Service is used.
struct KeyringState {
  std::shared_ptr<Keyring> keyring;
};

}  // namespace ludrin::keyring
