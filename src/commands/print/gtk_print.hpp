// Printing on GTK: GtkPrintOperation with the pages of the PDF rendered by poppler.
#pragma once
#include <optional>
#include <string>

#include "src/commands/print/print.hpp"

namespace ludrin::print {

struct GtkPrintOptions {
  // Test builds: write the printed pages to this PDF file instead of showing the dialog.
  std::optional<std::string> export_to;
};

// Main thread. Starts the print and returns; `done` hears nothing when the operation ran
// (printed or cancelled), else the error text. It runs from the caller's loop.
void gtk_print_pdf(const PrintJob& job, const GtkPrintOptions& options, PrintDone done);

// The application is ending: every print still open is cancelled and its caller told so.
void abandon_prints();

}  // namespace ludrin::print
