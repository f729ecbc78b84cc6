// Managed provisioning: an administrator's "vantorel-provisioning.json", applied once per
// start before any window exists. A machine-wide file stays and is applied at every start;
// a per-user file is applied once and removed. A bad machine-wide file stops start-up; a bad
// per-user file is moved aside as a recovery copy and the user gets a notice.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "src/commands/connection/update_mode.hpp"
#include "velun/core/app.hpp"

namespace ludrin {

inline constexpr const char* kProvisioningFileName = "vantorel-provisioning.json";

struct ProvisioningConfig {
  std::optional<std::string> server_url;  // trimmed; empty counts as absent
  std::optional<bool> lock_connection_mode;
  std::optional<bool> require_sign_in;
  std::optional<bool> cloud_only;  // also from the older "saasOnly"
  std::optional<bool> local_processing_only;
  std::optional<bool> login_agreement_enabled;
  std::optional<UpdateMode> update_mode;
};

// Strict reading of the file's text: one JSON object, no byte-order mark, nothing but
// whitespace after it, no key twice, the table's types. Answers the config or the fault.
struct ParsedProvisioning {
  std::optional<ProvisioningConfig> config;
  std::string error;
};
ParsedProvisioning parse_provisioning(const std::string& text);

// Where the file is looked for, machine-wide folder first. Tests point both elsewhere.
struct ProvisioningPlaces {
  std::filesystem::path system_dir;  // machine-wide
  std::filesystem::path user_dir;    // per-user (the product's data folder)
  // Six characters of the recovery copy's name; random letters and digits unless a test sets it.
  std::function<std::string()> random_suffix;
};
ProvisioningPlaces default_provisioning_places();

struct ProvisioningOutcome {
  enum class Kind {
    Ok,      // nothing there, or applied
    Notice,  // a bad per-user file was moved aside; `message` is the notice shown to the user
    Fatal,   // start-up must stop; `message` is the error for the dialog
  };
  Kind kind = Kind::Ok;
  std::string message;
  bool failed() const { return kind == Kind::Fatal; }
};

// Runs on the main thread during setup. The notice dialog is queued on the main thread and
// never waited for.
ProvisioningOutcome apply_provisioning_if_present(velun::AppHandle& app);
ProvisioningOutcome apply_provisioning_if_present(velun::AppHandle& app, const ProvisioningPlaces& places);

}  // namespace ludrin
