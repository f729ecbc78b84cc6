// Whether this program is the desktop's default application for PDF documents, and the
// request to become it. The desktop's registry sits behind `PdfHandlerRegistry`: GIO's
// default handlers (with our desktop entry) on Linux.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace velun {
class CommandRegistry;
}

namespace ludrin::default_app {

// The desktop entry this program installs (see scripts/install-desktop-entry.sh).
inline constexpr const char* kDesktopEntryId = "com.diduzidavez.desktop.desktop";
inline constexpr const char* kPdfContentType = "application/pdf";

class PdfHandlerRegistry {
 public:
  virtual ~PdfHandlerRegistry() = default;
  // Name of the desktop facility, for log and failure texts ("GIO").
  virtual std::string facility() const = 0;
  // The application identifier of the default handler of PDF documents, for all roles.
  virtual std::optional<std::string> default_handler() = 0;
  // Makes `identifier` the default handler; answers 0, or the facility's non-zero status
  // (with a detail text for the log).
  virtual int make_default(const std::string& identifier, std::string& detail) = 0;
};

// GIO: identifiers are desktop-entry ids without their ".desktop" suffix.
std::unique_ptr<PdfHandlerRegistry> gio_registry();

// The command bodies over any registry.
bool is_default_pdf_handler(PdfHandlerRegistry& registry);
// "set_successfully", or the failure text "{facility} returned status: {status}".
std::optional<std::string> set_as_default_pdf_handler(PdfHandlerRegistry& registry, std::string& failure);

// `is_default_pdf_handler`, `set_as_default_pdf_handler` (sync) over GIO.
void register_default_app_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::default_app
