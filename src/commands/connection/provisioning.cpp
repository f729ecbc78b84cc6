/*
 * Finds the administrator's file, checks it as a whole and only then writes its fields to the
 * settings store, so a faulty file changes no setting. The machine-wide folder wins over the
 * per-user one, and one file at most is handled per call. The text goes through read_all, a UTF-8
 * check and parse_provisioning, and any fault ends up in one reason string that decides between a
 * fatal outcome and a recovery copy. After a successful save the in-memory connection is updated,
 * and a per-user file is removed last.
 */
#include "src/commands/connection/provisioning.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "src/commands/connection/settings.hpp"
#include "src/state/connection_state.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/message.hpp"
#include "velun/core/system_error.hpp"
#include "src/utils/paths.hpp"
#include "src/utils/text.hpp"
#include "velun/core/url.hpp"
#include "velun/core/fd.hpp"
#include "velun/plugins/store.hpp"

namespace ludrin {
namespace fs = std::filesystem;
using velun::json;

namespace {

constexpr const char* kNoticeTitle = "Ludrin Rivor provisioning";

// The JSON library starts its messages with a bracketed identifier. Everything up to the first "]
// " is cut, and a message without that mark is kept whole.
std::string parse_fault(const json::exception& e) {
  std::string what = e.what();
  if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
  return what;
}

// Records the top-level keys as they are parsed, so a repeated key (or the old and new
// name of the cloud-only flag together) is caught even though the DOM keeps only one.
struct KeyTracker {
  std::string duplicate;
  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    // Depth 1 means a key of the outermost object, so repeats inside nested values are ignored.
    // Only the first repeat is kept. As "saasOnly" is filed under "cloudOnly", having both counts
    // as a repeat, and the fault names whichever came second.
    if (event == json::parse_event_t::key && depth == 1 && duplicate.empty()) {
      std::string key = parsed.get<std::string>();
      std::string canonical = key == "saasOnly" ? "cloudOnly" : key;
      if (!seen.insert(canonical).second) duplicate = key;
    }
    return true;
  }
  std::set<std::string> seen;
};

// Absent and null both succeed and leave `out` empty, so the caller cannot tell them apart. A
// wrong type fails with a text that names the key. Only bool and string targets are handled:
// whatever is not bool is read as a string.
template <class T>
bool read_field(const json& object, const char* key, std::optional<T>& out, std::string& error) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) {
      error = velun::detail::invalid_type(*it, "a boolean") + " for key `" + key + "`";
      return false;
    }
    out = it->get<bool>();
  } else {
    if (!it->is_string()) {
      error = velun::detail::invalid_type(*it, "a string") + " for key `" + key + "`";
      return false;
    }
    out = it->get<std::string>();
  }
  return true;
}

// Compares whole path elements, not characters: "/a/bc/f" is not inside "/a/b", but "/a/b/f" is.
// Both paths are normalized as text, which resolves "." and ".." without touching the disk, so
// links are not followed. An empty folder contains nothing, which matters when one of the places
// is not set.
bool inside(const fs::path& path, const fs::path& dir) {
  if (dir.empty()) return false;
  auto p = path.lexically_normal();
  auto d = dir.lexically_normal();
  auto pi = p.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++pi) {
    if (di->empty()) continue;  // trailing separator
    if (pi == p.end() || *pi != *di) return false;
  }
  return true;
}

std::string random_letters_and_digits() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < 6) {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) continue;
    for (unsigned char b : bytes) {
      if (b >= 248) continue;  // 248 = 4 * 62: keeps the draw uniform
      // Each of the 62 characters is reached by exactly 4 of the 248 accepted bytes. Byte 65, for
      // instance, gives 65 % 62 = 3, the letter D.
      out += kAlphabet[b % 62];
      if (out.size() == 6) break;
    }
  }
  return out;
}

// `bytes` is set on success, even for an empty file; otherwise `error` holds the system's text.
struct ReadResult {
  std::optional<std::string> bytes;
  std::string error;
};

ReadResult read_all(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, velun::os_error_text(errno)};
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return {std::nullopt, velun::os_error_text(err)};
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {std::move(out), {}};
}

// Moves a bad per-user file aside. Answers the recovery copy's path, or the failure suffix.
struct Recovery {
  std::optional<fs::path> copy;
  std::string failure;
};

// The order protects the administrator's text: the copy is created, filled, synced and closed
// before the original is unlinked, so a failure at an earlier step leaves the original where it
// was. A name already in use leads to another suffix, up to 64 tries, while any other creation
// error gives up at once. The caller treats an empty `copy` as fatal.
Recovery move_aside(const fs::path& path, const ProvisioningPlaces& places) {
  const fs::path folder = path.parent_path();
  int fd = -1;
  fs::path copy;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    std::string suffix = places.random_suffix ? places.random_suffix() : random_letters_and_digits();
    copy = folder / ("vantorel-provisioning.invalid-" + suffix + ".json");
    fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);  // never over an existing file
    if (fd < 0 && errno != EEXIST) return {std::nullopt, "; failed to create recovery copy: " + velun::os_error_text(errno)};
  }
  if (fd < 0) return {std::nullopt, "; failed to create recovery copy: " + velun::os_error_text(EEXIST)};

  auto original = read_all(path);
  if (!original.bytes || !velun::write_all(fd, *original.bytes)) {
    // The text is made before close and unlink, which could change errno. The incomplete copy is
    // then deleted so that nobody mistakes it for a full one.
    std::string err = original.bytes ? velun::os_error_text(errno) : original.error;
    ::close(fd);
    ::unlink(copy.c_str());
    return {std::nullopt, "; failed to back up provisioning: " + err};
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return {std::nullopt, "; failed to retain recovery copy: " + velun::os_error_text(err)};
  }
  if (::close(fd) != 0) return {std::nullopt, "; failed to retain recovery copy: " + velun::os_error_text(errno)};
  if (::unlink(path.c_str()) != 0) return {std::nullopt, "; failed to quarantine provisioning: " + velun::os_error_text(errno)};
  return {copy, {}};
}

std::string notice_text(const std::string& reason, const fs::path& recovery, const fs::path& path) {
  return "Your per-user provisioning file could not be applied. Existing settings have been kept.\n\n" + reason +
         "\n\nA recovery copy is saved at:\n" + recovery.string() + "\n\nCorrect that copy and save it as:\n" +
         path.string() + "\nThen restart Vantorel PDF to apply it.";
}

}  // namespace

ParsedProvisioning parse_provisioning(const std::string& text) {
  auto fail = [](std::string why) { return ParsedProvisioning{std::nullopt, "Failed to parse provisioning file: " + why}; };
  // Has to come before parsing, because the JSON library skips a leading byte-order mark without
  // complaint.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return fail("unexpected byte-order mark at line 1, column 1");
  if (!velun::json_depth_within(text)) return fail("nested too deep");
  KeyTracker keys;
  json doc;
  try {
    // The parser keeps its own copy of the callback; std::ref makes that copy write into `keys`,
    // where the duplicate is read afterwards.
    doc = json::parse(text, std::ref(keys), /*allow_exceptions=*/true);
  } catch (const json::exception& e) {
    return fail(parse_fault(e));
  }
  if (!keys.duplicate.empty()) return fail("duplicate field `" + keys.duplicate + "`");
  if (!doc.is_object()) return fail(velun::detail::invalid_type(doc, "struct ProvisioningConfig"));

  ProvisioningConfig c;
  std::string error;
  std::optional<std::string> url;
  std::optional<bool> saas_only;
  if (!read_field(doc, "serverUrl", url, error) || !read_field(doc, "lockConnectionMode", c.lock_connection_mode, error) ||
      !read_field(doc, "requireSignIn", c.require_sign_in, error) || !read_field(doc, "cloudOnly", c.cloud_only, error) ||
      !read_field(doc, "saasOnly", saas_only, error) ||
      !read_field(doc, "localProcessingOnly", c.local_processing_only, error) ||
      !read_field(doc, "loginAgreementEnabled", c.login_agreement_enabled, error))
    return fail(error);
  // Cannot overwrite a value from "cloudOnly", since a file with both names was refused above as a
  // duplicate.
  if (saas_only) c.cloud_only = saas_only;
  if (auto it = doc.find("updateMode"); it != doc.end() && !it->is_null()) {
    std::string reason;
    c.update_mode = read_update_mode(*it, &reason);
    if (!c.update_mode) return fail(reason + " for key `updateMode`");
  }
  if (url) {
    std::string trimmed(trim_unicode_whitespace(*url));
    // A blank address such as "   " trims to nothing and leaves server_url unset, so it does not
    // switch the connection to self-hosted.
    if (!trimmed.empty()) c.server_url = std::move(trimmed);
  }
  return {c, {}};
}

ProvisioningPlaces default_provisioning_places() {
  return {paths::system_provisioning_dir(), paths::app_data_dir(), {}};
}

ProvisioningOutcome apply_provisioning_if_present(velun::AppHandle& app) {
  return apply_provisioning_if_present(app, default_provisioning_places());
}

ProvisioningOutcome apply_provisioning_if_present(velun::AppHandle& app, const ProvisioningPlaces& places) {
  using Kind = ProvisioningOutcome::Kind;
  // 1. The first candidate that exists (following links, whatever kind of entry it is).
  std::optional<fs::path> found;
  for (const auto& dir : {places.system_dir, places.user_dir}) {
    if (dir.empty()) continue;
    fs::path candidate = dir / kProvisioningFileName;
    struct stat st{};
    // stat follows links, so a dangling link counts as absent and the search goes on to the next
    // folder. A directory of that name counts as found and then fails when it is read.
    if (::stat(candidate.c_str(), &st) == 0) {
      found = candidate;
      break;
    }
  }
  if (!found) return {};
  const fs::path path = *found;
  // Decides three things below: whether a bad file is fatal, whether the update mode gets locked,
  // and the value logged for that lock.
  const bool machine_wide = inside(path, places.system_dir);
  add_log("🧩 Provisioning file detected: " + path.string());

  // 3. The settings store, before the file is read.
  auto store = settings::open(app);
  if (!store) return {Kind::Fatal, "Failed to access connection.json while applying " + path.string() + ": " + store.error};
  // 4. The stored cloud-only flag.
  const bool stored_cloud_only = settings::read_cloud_only(*store.store);

  // 5-6. Read, parse, validate.
  std::string reason;
  std::optional<ProvisioningConfig> config;
  auto text = read_all(path);
  if (!text.bytes) {
    reason = "Failed to read provisioning file: " + text.error;
  } else if (!velun::is_valid_utf8(*text.bytes)) {
    reason = "Failed to read provisioning file: stream did not contain valid UTF-8";
  } else {
    auto parsed = parse_provisioning(*text.bytes);
    if (!parsed.config) reason = parsed.error;
    else config = parsed.config;
  }
  // The file's own flag wins over the stored one, even when it is false. With true stored, a file
  // holding only a serverUrl is refused by the next check, while the same file with "cloudOnly":
  // false is accepted.
  const bool cloud_only = config && config->cloud_only ? *config->cloud_only : stored_cloud_only;
  if (config && cloud_only && config->server_url) reason = "cloudOnly cannot be combined with a self-hosted serverUrl";

  // 7. A bad file.
  if (!reason.empty()) {
    if (machine_wide) return {Kind::Fatal, path.string() + ": " + reason};
    auto recovery = move_aside(path, places);
    if (!recovery.copy) return {Kind::Fatal, reason + recovery.failure};
    std::string notice = notice_text(reason, *recovery.copy, path);
    add_log(notice);
    velun::Backend& backend = app.backend();
    // The notice is captured by value because the task may run after this function has returned
    // and its local string is gone.
    backend.post_to_main([&backend, notice] {
      backend.show_message(std::nullopt, velun::MessageDialog{kNoticeTitle, notice, "warning", std::string("OK")});
    });
    return {Kind::Notice, notice};
  }
  const ProvisioningConfig& c = *config;

  // 8. The login agreement is saved at once, through its own handle; failures leave no trace.
  if (c.login_agreement_enabled) {
    if (auto second = settings::open(app)) {
      second->set("login_agreement_enabled", *c.login_agreement_enabled);
      (void)second->save();
    }
    add_log(std::string("🧩 Provisioned login agreement enabled = ") + (*c.login_agreement_enabled ? "true" : "false"));
  }

  // 9. Nothing to do.
  if (!c.server_url && !c.update_mode && !c.login_agreement_enabled && !c.require_sign_in && !c.cloud_only &&
      !c.local_processing_only) {
    add_log("⚠️ Provisioning file has no actionable fields (serverUrl/updateMode/loginAgreement); skipping apply");
    return {};
  }

  // 10. Writes, in this order.
  auto& s = *store.store;
  if (c.require_sign_in) s.set("require_sign_in", *c.require_sign_in);
  if (c.cloud_only) {
    s.set("cloud_only", *c.cloud_only);
    // The older key is dropped so that the store holds the flag under one name only.
    s.erase("saas_only");
  }
  if (c.local_processing_only) s.set("local_processing_only", *c.local_processing_only);
  // Also taken when only the stored flag is true and the file does not mention it. A server entry
  // survives only if the stored mode was already Saas; an entry left from another mode, or beside
  // an absent or unreadable one, is erased. The server_url branch below cannot run as well, since
  // that pair was refused earlier.
  if (cloud_only) {
    auto mode = s.get("connection_mode");
    auto read = mode ? read_connection_mode(*mode) : std::nullopt;
    if (read != ConnectionMode::Saas) s.erase("server_config");
    s.set("connection_mode", json_name(ConnectionMode::Saas));
    s.set("lock_connection_mode", false);
  }
  if (c.server_url) {
    s.set("connection_mode", json_name(ConnectionMode::SelfHosted));
    s.set("server_config", to_json(ServerConfig{*c.server_url}));
    s.set("lock_connection_mode", c.lock_connection_mode.value_or(false));
    s.set("setup_completed", true);
  }
  if (c.update_mode) {
    s.set("update_mode", json_name(*c.update_mode));
    // Only a machine-wide file locks the update mode. A per-user file writes false, which also
    // lifts an earlier lock.
    s.set("update_mode_locked", machine_wide);
    add_log("🧩 Provisioning set update mode to " + std::string(display_name(*c.update_mode)) +
            " (locked=" + (machine_wide ? "true" : "false") + ")");
  }
  // 11.
  if (auto err = s.save())
    return {Kind::Fatal, "Failed to save connection.json while applying " + path.string() + ": " + *err};

  // 12. The in-memory connection follows.
  if (auto* shared = app.try_state<AppConnectionState>()) {
    std::lock_guard lock(shared->mutex);
    if (cloud_only) {
      shared->state.lock_connection_mode = false;
      shared->state.mode = ConnectionMode::Saas;
      // Read back from the store, because the server entry may have been kept or erased above.
      shared->state.server_config = settings::read_server(s);
    } else if (c.server_url) {
      shared->state.mode = ConnectionMode::SelfHosted;
      shared->state.server_config = ServerConfig{*c.server_url};
      shared->state.lock_connection_mode = c.lock_connection_mode.value_or(false);
    }
  }

  // 13.
  if (inside(path, places.user_dir)) {
    std::error_code ec;
    // remove answers false without an error code when the file was already gone; the log line then
    // uses the text for ENOENT.
    if (fs::remove(path, ec)) add_log("✅ Provisioning file applied and removed");
    else add_log("⚠️ Provisioning applied but failed to remove file: " + (ec ? velun::os_error_text(ec.value()) : velun::os_error_text(ENOENT)));
  } else {
    add_log("ℹ️ Provisioning applied from system location; leaving file in place");
  }
  return {};
}

}  // namespace ludrin
