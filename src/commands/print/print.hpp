// Printing a PDF file from disk through the system's print dialog. The command checks the
// file, hands the work to the main thread and answers once the print operation has run,
// printed or cancelled; the platform layer renders the pages.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace velun {
class CommandRegistry;
}

namespace ludrin::print {

struct PrintJob {
  std::string file_path;
  std::optional<std::string> title;  // none: the job keeps the name the operation gives it
  void* native_webview = nullptr;    // the calling window's web view: the dialog's parent
};

// Main thread: shows the dialog and prints; answers nothing (printed or cancelled) or an error.
using NativePrinter = std::function<std::optional<std::string>(const PrintJob&)>;
void set_native_printer(NativePrinter printer);

// Where one page goes on the printable area: turned a quarter when its orientation differs
// from the paper's, shrunk to fit when larger (never enlarged), centred.
struct Placement {
  bool rotated = false;
  double scale = 1;
  double x = 0, y = 0;  // top-left corner of the placed page within the area
  double width = 0, height = 0;  // the placed page's extent on the area
};
Placement place_page(double page_width, double page_height, double area_width, double area_height);

// `print_pdf_file_native` (sync; the printing itself runs on the main thread).
void register_print_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::print
