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

// Main thread. Nothing when the operation ran (printed or cancelled), else the error text.
std::optional<std::string> gtk_print_pdf(const PrintJob& job, const GtkPrintOptions& options = {});

}  // namespace ludrin::print
