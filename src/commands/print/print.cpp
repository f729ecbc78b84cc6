/*
 * Runs a native print for a page's command and works out where a PDF page lands on the paper. The
 * platform layer installs its printer through set_native_printer; until then the command answers
 * with an error. The command checks the file on its own thread, posts the printer call to the main
 * thread and blocks on a future that the printer's callback fills.
 */
#include "src/commands/print/print.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "velun/core/app.hpp"
#include "velun/core/commands.hpp"

namespace ludrin::print {
namespace {

struct Printer {
  std::mutex mutex;
  NativePrinter print;
};

Printer& PRINTER() {
  static Printer printer;
  return printer;
}

// Returns a copy, so the lock is released before the printer is called and a print does not hold
// up set_native_printer.
NativePrinter current_printer() {
  auto& p = PRINTER();
  std::lock_guard lock(p.mutex);
  return p.print;
}

}  // namespace

void set_native_printer(NativePrinter printer) {
  auto& p = PRINTER();
  std::lock_guard lock(p.mutex);
  p.print = std::move(printer);
}

Placement place_page(double page_width, double page_height, double area_width, double area_height) {
  Placement p;
  const bool page_landscape = page_width > page_height, area_landscape = area_width > area_height;
  // Square pages and square areas are never turned. An 800 x 600 page on a 300 x 600 area is: w =
  // 600, h = 800, scale = min(1, 0.5, 0.75) = 0.5, placed size 300 x 400, x = 0, y = 100.
  p.rotated = page_width != page_height && area_width != area_height && page_landscape != area_landscape;
  const double w = p.rotated ? page_height : page_width, h = p.rotated ? page_width : page_height;
  // An empty page skips the divisions and keeps scale 1.
  if (w > 0 && h > 0) p.scale = std::min({1.0, area_width / w, area_height / h});
  p.width = w * p.scale;
  p.height = h * p.scale;
  p.x = (area_width - p.width) / 2;
  p.y = (area_height - p.height) / 2;
  return p;
}

void register_print_commands(velun::CommandRegistry& commands) {
  // The answer comes when the user has closed the dialog: the wait gets a thread of its own.
  commands.own_thread("print_pdf_file_native", [](velun::CommandContext& c) -> velun::Reply {
    PrintJob job;
    job.file_path = c.arg<std::string>("filePath");
    job.title = c.optional_arg<std::string>("title");
    struct stat st{};
    if (::stat(job.file_path.c_str(), &st) != 0) return velun::Reply::error("Print file does not exist: " + job.file_path);

    auto printer = current_printer();
    if (!printer) return velun::Reply::error("Native printing is not available on this system");
    auto& app = c.app();
    const std::string label = c.window_label();
    // Shared because PrintDone is a std::function, which needs a copyable callable, and a promise
    // can only be moved.
    auto finished = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = finished->get_future();
    // Queued on the main thread; when the loop ends first, the task is dropped with the promise
    // and the wait below ends too.
    app.backend().post_to_main([&app, job, label, printer, finished]() mutable {
      // Filled in on the main thread, in the task's own copy of the job, which is why the lambda
      // is mutable.
      job.native_webview = app.backend().native_webview(label);
      printer(job, [finished](std::optional<std::string> outcome) { finished->set_value(std::move(outcome)); });
    });
    try {
      if (auto error = answer.get()) return velun::Reply::error(*error);
    } catch (const std::future_error&) {
      return velun::Reply::error("receiving on a closed channel");
    }
    return nullptr;
  });
}

}  // namespace ludrin::print
