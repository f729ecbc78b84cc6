/*
 * Keeps secrets in the login keychain through libsecret's blocking calls. secret_service hands out
 * one shared keyring, whose open makes an entry holding just the two names; the entry's methods
 * then use the common schema and those names as lookup attributes. A GError that a call sets
 * becomes the error text by way of take_error.
 */
#include <libsecret/secret.h>

#include "src/commands/auth/keyring.hpp"

namespace ludrin::keyring {
namespace {

// The schema name and both attribute names are part of how stored items are found, so changing one
// of them leaves existing secrets unreachable.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.diduzidavez.desktop.Token",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of the error and frees it, so callers must not touch the pointer afterwards. A
// null error gives the fallback text.
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown Secret Service error";
  if (error) g_error_free(error);
  return text;
}

class SecretEntry : public Entry {
 public:
  SecretEntry(std::string service, std::string account) : service_(std::move(service)), account_(std::move(account)) {}

  std::optional<std::string> set_password(const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = service_ + " " + account_;
    // Storing under attributes that already exist replaces the old secret. The closing nullptr
    // ends the attribute list.
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                             &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (!ok || error) return take_error(error);
    return std::nullopt;
  }

  Read get_password() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "account",
                                                account_.c_str(), nullptr);
    if (error) {
      if (secret) secret_password_free(secret);
      return {Read::Kind::Error, {}, take_error(error)};
    }
    // A null result without an error means that nothing matched, which is not a failure.
    if (!secret) return {Read::Kind::NoEntry, {}, {}};
    // The text is copied into the result before libsecret's own buffer is freed.
    Read r{Read::Kind::Value, secret, {}};
    secret_password_free(secret);
    return r;
  }

  Delete delete_credential() override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(), "account",
                                                  account_.c_str(), nullptr);
    if (error) return {Delete::Kind::Error, take_error(error)};
    // Without an error, false means there was nothing to remove.
    return {removed ? Delete::Kind::Deleted : Delete::Kind::NoEntry, {}};
  }

 private:
  std::string service_, account_;
};

class SecretServiceKeyring : public Keyring {
 public:
  std::unique_ptr<Entry> open(const std::string& service, const std::string& account, std::string& error) override {
    if (service.empty() || account.empty()) {
      error = "service and account must not be empty";
      return nullptr;
    }
    return std::make_unique<SecretEntry>(service, account);
  }
};

}  // namespace

std::shared_ptr<Keyring> secret_service() {
  static auto keyring = std::make_shared<SecretServiceKeyring>();
  return keyring;
}

}  // namespace ludrin::keyring
