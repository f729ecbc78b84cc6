/*
 * Reads and changes the desktop's default PDF application through GIO. Both command bodies work on
 * the abstract registry and write their outcome to the log, while each command call builds a fresh
 * GioRegistry. Identifiers lose ".desktop" on the way in and regain it on the way out, so the same
 * config::kIdentifier serves for comparing and for setting.
 */
#include "src/commands/default_app.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>

#include "config/identity.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/commands.hpp"

namespace ludrin::default_app {
namespace {

constexpr std::string_view kEntrySuffix = ".desktop";

class GioRegistry final : public PdfHandlerRegistry {
 public:
  std::string facility() const override { return "GIO"; }

  std::optional<std::string> default_handler() override {
    GAppInfo* info = g_app_info_get_default_for_type(kPdfContentType, FALSE);
    if (!info) return std::nullopt;
    const char* id = g_app_info_get_id(info);
    // GIO may know no id for an application, which gives an empty identifier here. The text
    // belongs to `info`, so it is copied before the unref.
    std::string identifier = id ? id : "";
    g_object_unref(info);
    // Only one suffix goes: "a.b.desktop" becomes "a.b", and "a.desktop.desktop" becomes
    // "a.desktop". An id that is nothing but ".desktop" stays whole.
    if (identifier.size() > kEntrySuffix.size() && identifier.ends_with(kEntrySuffix))
      identifier.resize(identifier.size() - kEntrySuffix.size());
    return identifier;
  }

  int make_default(const std::string& identifier, std::string& detail) override {
    const std::string entry = identifier + std::string(kEntrySuffix);
    // Null when no such entry can be loaded. That ends with -1 and a detail text, before GIO is
    // asked to change anything.
    GDesktopAppInfo* ours = g_desktop_app_info_new(entry.c_str());
    if (!ours) {
      detail = "no desktop entry " + entry + " is installed";
      return -1;
    }
    GError* error = nullptr;
    gboolean ok = g_app_info_set_as_default_for_type(G_APP_INFO(ours), kPdfContentType, &error);
    g_object_unref(ours);
    if (ok) return 0;
    // Zero means success to the caller, yet a GError code may itself be 0, so that case becomes
    // -1. Other codes are made negative: 14 gives -14.
    int status = error ? (error->code == 0 ? -1 : -std::abs(error->code)) : -1;
    detail = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return status;
  }
};

}  // namespace

std::unique_ptr<PdfHandlerRegistry> gio_registry() { return std::make_unique<GioRegistry>(); }

bool is_default_pdf_handler(PdfHandlerRegistry& registry) {
  add_log("🔍 Checking if app is default PDF handler");
  auto handler = registry.default_handler();
  if (!handler) {
    add_log("No default PDF handler found");
    return false;
  }
  add_log(registry.facility() + " PDF handler: " + *handler);
  return *handler == config::kIdentifier;
}

// `failure` is written only when the result is empty. The facility's detail text goes to the log
// alone and never reaches the command's reply.
std::optional<std::string> set_as_default_pdf_handler(PdfHandlerRegistry& registry, std::string& failure) {
  add_log("⚙️ Attempting to set as default PDF handler");
  std::string detail;
  int status = registry.make_default(std::string(config::kIdentifier), detail);
  if (status == 0) {
    add_log("Successfully set as default PDF handler on " + registry.facility());
    return "set_successfully";
  }
  failure = registry.facility() + " returned status: " + std::to_string(status);
  add_log(failure);
  if (!detail.empty()) add_log(detail);
  return std::nullopt;
}

void register_default_app_commands(velun::CommandRegistry& commands) {
  commands.sync("is_default_pdf_handler", [](velun::CommandContext&) -> velun::Reply {
    auto registry = gio_registry();
    return is_default_pdf_handler(*registry);
  });
  commands.sync("set_as_default_pdf_handler", [](velun::CommandContext&) -> velun::Reply {
    auto registry = gio_registry();
    std::string failure;
    if (auto ok = set_as_default_pdf_handler(*registry, failure)) return *ok;
    return velun::Reply::error(failure);
  });
}

}  // namespace ludrin::default_app
