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

// How a print ends: nothing (printed or cancelled) or the error text. Called once, on the main thread.
using PrintDone = std::function<void(std::optional<std::string>)>;
// Main thread: starts showing the dialog and printing, and returns at once (no loop of its
// own, so the application's loop, stop signals included, runs on while the dialog shows);
// `done` hears the end.
using NativePrinter = std::function<void(const PrintJob&, PrintDone done)>;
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

// `print_pdf_file_native`: the printing runs on the main thread; the call waits on a thread of
// its own until the dialog has closed and the pages went out.
void register_print_commands(velun::CommandRegistry& commands);

}  // namespace ludrin::print
