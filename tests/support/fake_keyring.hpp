// A scriptable keychain: items by account, and failures to inject per operation.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "src/commands/auth/keyring.hpp"

namespace ludrin::testing {

// Must be owned by a std::shared_ptr before open() is called, since shared_from_this() throws
// otherwise. Each entry keeps the keyring alive and works on the shared items under the same
// mutex, so entries for one account see each other's writes.
class FakeKeyring : public keyring::Keyring, public std::enable_shared_from_this<FakeKeyring> {
 public:
  std::mutex mutex;
  std::map<std::string, std::string> items;  // account -> secret
  std::optional<std::string> open_error, set_error, read_error, delete_error;
  bool lose_writes = false;  // a write "succeeds" but the item keeps its old value
  int opens = 0;

  std::unique_ptr<keyring::Entry> open(const std::string& service, const std::string& account, std::string& error) override {
    std::lock_guard lock(mutex);
    // Counts attempts, so refused opens are included.
    ++opens;
    if (open_error) {
      error = *open_error;
      return nullptr;
    }
    if (service != "ludrin-paper") {
      error = "unexpected service " + service;
      return nullptr;
    }
    return std::make_unique<FakeEntry>(shared_from_this(), account);
  }

 private:
  class FakeEntry : public keyring::Entry {
   public:
    FakeEntry(std::shared_ptr<FakeKeyring> k, std::string account) : k_(std::move(k)), account_(std::move(account)) {}
    std::optional<std::string> set_password(const std::string& secret) override {
      std::lock_guard lock(k_->mutex);
      // An injected error returns before the store, leaving the old secret in place. With
      // lose_writes the call reports success but changes nothing: an item holding "old" still
      // reads "old" after writing "new", and an absent one still reads as NoEntry.
      if (k_->set_error) return k_->set_error;
      if (!k_->lose_writes) k_->items[account_] = secret;
      return std::nullopt;
    }
    keyring::Read get_password() override {
      std::lock_guard lock(k_->mutex);
      // The injected error hides a stored value, while a missing account is NoEntry and not an
      // error.
      if (k_->read_error) return {keyring::Read::Kind::Error, {}, *k_->read_error};
      auto it = k_->items.find(account_);
      if (it == k_->items.end()) return {keyring::Read::Kind::NoEntry, {}, {}};
      return {keyring::Read::Kind::Value, it->second, {}};
    }
    keyring::Delete delete_credential() override {
      std::lock_guard lock(k_->mutex);
      if (k_->delete_error) return {keyring::Delete::Kind::Error, *k_->delete_error};
      // erase() returns 1 or 0, so deleting an account twice gives Deleted and then NoEntry.
      return {k_->items.erase(account_) ? keyring::Delete::Kind::Deleted : keyring::Delete::Kind::NoEntry, {}};
    }

   private:
    std::shared_ptr<FakeKeyring> k_;
    std::string account_;
  };
};

}  // namespace ludrin::testing
