#include "src/commands/print/gtk_print.hpp"

#include <gtk/gtk.h>
#include <poppler.h>

#include <vector>

namespace ludrin::print {
namespace {

// The print settings all print operations share, so a printer chosen once is offered again.
GtkPrintSettings*& shared_settings() {
  static GtkPrintSettings* settings = nullptr;
  return settings;
}

void draw_page(GtkPrintOperation*, GtkPrintContext* context, gint number, gpointer data) {
  auto* document = static_cast<PopplerDocument*>(data);
  PopplerPage* page = poppler_document_get_page(document, number);
  if (!page) return;
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  const auto p = place_page(width, height, gtk_print_context_get_width(context), gtk_print_context_get_height(context));
  cairo_t* cr = gtk_print_context_get_cairo_context(context);
  cairo_save(cr);
  cairo_translate(cr, p.x, p.y);
  if (p.rotated) {  // a quarter turn clockwise: the page's top edge runs down the right side
    cairo_translate(cr, p.width, 0);
    cairo_rotate(cr, G_PI / 2);
  }
  cairo_scale(cr, p.scale, p.scale);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  poppler_page_render_for_printing(page, cr);
  cairo_restore(cr);
  g_object_unref(page);
}

// One print on its way: the operation keeps it as its data and frees it with itself.
struct Running {
  PopplerDocument* document = nullptr;
  PrintDone done;
  bool finished = false;
  ~Running() {
    if (document) g_object_unref(document);
  }
};

// Operations started and not yet ended, each holding a reference of its own.
std::vector<GtkPrintOperation*>& running() {
  static std::vector<GtkPrintOperation*> operations;
  return operations;
}

Running* running_of(GtkPrintOperation* operation) {
  return static_cast<Running*>(g_object_get_data(G_OBJECT(operation), "ludrin-print"));
}

// Ends a print once: its caller hears the outcome and the operation lets go.
void finish(GtkPrintOperation* operation, std::optional<std::string> answer) {
  Running* r = running_of(operation);
  if (!r || r->finished) return;
  r->finished = true;
  std::erase(running(), operation);
  auto done = std::move(r->done);
  r->done = nullptr;
  if (done) done(std::move(answer));
  g_object_unref(operation);
}

std::optional<std::string> outcome(GtkPrintOperation* operation, GtkPrintOperationResult result, const GError* error) {
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) return error ? error->message : "The print operation failed";
  if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
    GtkPrintSettings* used = gtk_print_operation_get_print_settings(operation);
    if (used) {
      if (shared_settings()) g_object_unref(shared_settings());
      shared_settings() = GTK_PRINT_SETTINGS(g_object_ref(used));
    }
  }
  return std::nullopt;
}

void operation_done(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer) {
  GError* error = nullptr;
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) gtk_print_operation_get_error(operation, &error);
  finish(operation, outcome(operation, result, error));
  if (error) g_error_free(error);
}

}  // namespace

void gtk_print_pdf(const PrintJob& job, const GtkPrintOptions& options, PrintDone done) {
  gchar* uri = g_filename_to_uri(job.file_path.c_str(), nullptr, nullptr);
  PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  if (!document) return done("Failed to load PDF for printing: " + job.file_path);

  GtkPrintOperation* operation = gtk_print_operation_new();  // this reference is the running one
  auto* r = new Running{document, std::move(done)};
  g_object_set_data_full(G_OBJECT(operation), "ludrin-print", r, [](gpointer p) { delete static_cast<Running*>(p); });
  running().push_back(operation);
  if (shared_settings()) gtk_print_operation_set_print_settings(operation, shared_settings());
  gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(document));
  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  gtk_print_operation_set_use_full_page(operation, FALSE);
  gtk_print_operation_set_show_progress(operation, TRUE);
  // The dialog and the printing run from the application's own loop: no loop of their own that
  // would hold a stop signal (or anything else) until the dialog closes.
  gtk_print_operation_set_allow_async(operation, TRUE);
  if (job.title) gtk_print_operation_set_job_name(operation, job.title->c_str());
  g_signal_connect(operation, "draw-page", G_CALLBACK(draw_page), document);
  g_signal_connect(operation, "done", G_CALLBACK(operation_done), nullptr);

  GtkWindow* parent = nullptr;
  if (job.native_webview && GTK_IS_WIDGET(job.native_webview)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(job.native_webview));
    if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
  if (options.export_to) {
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    gtk_print_operation_set_export_filename(operation, options.export_to->c_str());
  }
  GError* error = nullptr;
  g_object_ref(operation);  // alive through the run, whatever "done" does inside it
  const auto result = gtk_print_operation_run(operation, action, parent, &error);
  // In progress: "done" ends it later. Otherwise it ended here (and "done" may have said so).
  if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) finish(operation, outcome(operation, result, error));
  if (error) g_error_free(error);
  g_object_unref(operation);
}

void abandon_prints() {
  for (GtkPrintOperation* operation : std::vector<GtkPrintOperation*>(running())) {
    gtk_print_operation_cancel(operation);
    finish(operation, "The print was stopped: the application is closing");
  }
}

}  // namespace ludrin::print
