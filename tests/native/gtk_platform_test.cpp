// The GTK layers of printing and drag-path capture, under a (virtual) display.
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poppler.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "src/commands/file_drop/file_drop.hpp"
#include "src/commands/file_drop/gtk_capture.hpp"
#include "src/commands/print/gtk_print.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ludrin-gtk-XXXXXX";
    root = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// A PDF whose pages are solid black, one page per size.
void write_fixture(const std::string& path, const std::vector<std::pair<double, double>>& sizes) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), sizes[0].first, sizes[0].second);
  cairo_t* cr = cairo_create(surface);
  for (const auto& [w, h] : sizes) {
    cairo_pdf_surface_set_size(surface, w, h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

struct Box {
  double width = 0, height = 0;
};

// The extent of the dark pixels of one page rendered at 72 dpi, in points.
Box dark_box(PopplerPage* page) {
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  const int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  poppler_page_render_for_printing(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int left = iw, right = -1, top = ih, bottom = -1;
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      const auto* px = data + y * stride + x * 4;
      if (px[0] < 128 && px[1] < 128 && px[2] < 128) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  cairo_surface_destroy(image);
  if (right < 0) return {};
  return {static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1)};
}

// Prints through the GTK layer and runs a main loop until the print has ended; its outcome.
std::optional<std::string> print_and_wait(const print::PrintJob& job, const print::GtkPrintOptions& options = {}) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::optional<std::optional<std::string>> result;
  print::gtk_print_pdf(job, options, [&](std::optional<std::string> r) {
    result = std::move(r);
    g_main_loop_quit(loop);
  });
  if (!result) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return *result;
}

TEST_F(Scratch, PrintingRendersEveryPageShrunkToFitAndTurnedToThePaper) {
  const std::string input = (root / "in.pdf").string(), output = (root / "printed.pdf").string();
  // A small portrait page, an oversized portrait page and a landscape page.
  write_fixture(input, {{200, 300}, {2000, 3000}, {600, 300}});
  print::PrintJob job{input, std::string("Fixture"), nullptr};
  ASSERT_EQ(print_and_wait(job, {output}), std::nullopt);

  gchar* uri = g_filename_to_uri(output.c_str(), nullptr, nullptr);
  PopplerDocument* printed = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  ASSERT_NE(printed, nullptr);
  ASSERT_EQ(poppler_document_get_n_pages(printed), 3);
  std::vector<Box> boxes;
  double paper_w = 0, paper_h = 0;
  for (int i = 0; i < 3; ++i) {
    PopplerPage* page = poppler_document_get_page(printed, i);
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    if (i == 0) paper_w = w, paper_h = h;
    EXPECT_NEAR(w, paper_w, 0.5);  // every page on the same paper
    EXPECT_NEAR(h, paper_h, 0.5);
    boxes.push_back(dark_box(page));
    g_object_unref(page);
  }
  g_object_unref(printed);
  ASSERT_LT(paper_w, paper_h);  // the default paper stands upright
  // Not enlarged.
  EXPECT_NEAR(boxes[0].width, 200, 2);
  EXPECT_NEAR(boxes[0].height, 300, 2);
  // Shrunk to the printable area, proportions kept.
  EXPECT_LT(boxes[1].height, paper_h);
  EXPECT_GT(boxes[1].height, paper_h * 0.8);
  EXPECT_NEAR(boxes[1].width / boxes[1].height, 2.0 / 3.0, 0.01);
  // Turned a quarter: the wide page now stands upright at its own size.
  EXPECT_NEAR(boxes[2].width, 300, 2);
  EXPECT_NEAR(boxes[2].height, 600, 2);
}

TEST_F(Scratch, AFileThatIsNotAPdfIsRefusedBeforeAnythingIsShown) {
  const auto path = (root / "text.pdf").string();
  std::ofstream(path) << "just words";
  EXPECT_EQ(print_and_wait({path, std::nullopt, nullptr}, {(root / "out.pdf").string()}),
            "Failed to load PDF for printing: " + path);
  EXPECT_FALSE(fs::exists(root / "out.pdf"));
}

TEST_F(Scratch, CancellingThePrintDialogIsNoFailure) {
  const std::string input = (root / "in.pdf").string();
  write_fixture(input, {{300, 400}});
  // The user dismisses the system print dialog as soon as it shows.
  // While it shows, the caller's loop is the one running (no loop of the dialog's own nested in
  // it, which would hold stop signals until the dialog closes).
  static int dialogs_seen = 0, deepest = 0;
  dialogs_seen = 0, deepest = 0;
  const guint timer = g_timeout_add(100, [](gpointer) -> gboolean {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        ++dialogs_seen;
        deepest = std::max(deepest, static_cast<int>(g_main_depth()));
        gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
      }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }, nullptr);
  EXPECT_EQ(print_and_wait({input, std::string("Cancelled"), nullptr}), std::nullopt);
  g_source_remove(timer);
  EXPECT_GE(dialogs_seen, 1);
  EXPECT_EQ(deepest, 1) << "the dialog ran a loop of its own";
}

// A GtkSelectionData with the given target and bytes, made the way GTK makes them: by asking a
// selection this process owns.
GtkSelectionData* crafted_selection(const char* target, const std::string& bytes) {
  static std::string content;
  content = bytes;
  GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("LUDRIN_TEST_DRAG"));
  GtkTargetEntry entry{const_cast<gchar*>(target), 0, 0};
  gtk_clipboard_set_with_data(
      clipboard, &entry, 1,
      [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer) {
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(content.data()), static_cast<gint>(content.size()));
      },
      nullptr, nullptr);
  return gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, FALSE));
}

// Emits a drop on `view` the way GTK delivers one: the data (asked for while the pointer moves),
// then the drop.
gboolean emit_drop(GtkWidget* view, GdkDragContext* context, GtkSelectionData* selection) {
  g_signal_emit_by_name(view, "drag-data-received", context, 10, 10, selection, 0u, 0u);
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "drag-drop", context, 10, 10, 0u, &handled);
  return handled;
}

TEST_F(Scratch, TheCaptureRecordsTheDroppedUrisOfCapturedViewsAndLeavesTheDropToTheView) {
  const auto file = (root / "dropped file.pdf").string();
  std::ofstream(file) << "12345";
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const file_drop::DroppedFile dropped{"dropped file.pdf", 5, static_cast<std::uint64_t>(st.st_mtime) * 1000};

  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* captured = webkit_web_view_new();
  GtkWidget* other = webkit_web_view_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(box), captured);
  gtk_container_add(GTK_CONTAINER(box), other);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  file_drop::install_gtk_capture(captured);
  file_drop::install_gtk_capture(captured);  // once per view: the second call changes nothing
  file_drop::install_gtk_capture(nullptr);

  // Handlers of the views themselves: they see every drag signal after the capture and take it
  // from there (here they end the emission, since a crafted drag context cannot go further into
  // WebKit's own drop handling).
  int view_handled = 0;
  for (GtkWidget* view : {captured, other}) {
    g_signal_connect(view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer n) {
                       ++*static_cast<int*>(n);
                       g_signal_stop_emission_by_name(w, "drag-data-received");
                     }),
                     &view_handled);
    g_signal_connect(view, "drag-drop",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, gint, gint, guint, gpointer n) -> gboolean {
                       ++*static_cast<int*>(n);
                       g_signal_stop_emission_by_name(w, "drag-drop");
                       return TRUE;
                     }),
                     &view_handled);
  }

  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  GtkSelectionData* list = crafted_selection("text/uri-list", std::string(uri) + "\r\nhttps://example.org/x.pdf\r\n");
  g_free(uri);
  ASSERT_NE(list, nullptr);
  auto* context = GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_DRAG_CONTEXT, nullptr));

  file_drop::replace_snapshot({"/before.pdf"});
  emit_drop(other, context, list);  // not captured: nothing recorded
  EXPECT_EQ(file_drop::peek_snapshot(), std::vector<std::string>{"/before.pdf"});

  emit_drop(captured, context, list);
  EXPECT_EQ(view_handled, 4);  // both views' own handlers got both signals
  EXPECT_EQ(file_drop::peek_snapshot(), std::vector<std::string>{file});
  EXPECT_EQ(file_drop::take_and_match({dropped}), std::vector<std::optional<std::string>>{file});

  // A drop of text only leaves nothing to match.
  file_drop::replace_snapshot({file});
  auto* text_drag = GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_DRAG_CONTEXT, nullptr));
  GtkSelectionData* text = crafted_selection("text/plain", "some words");
  ASSERT_NE(text, nullptr);
  emit_drop(captured, text_drag, text);
  EXPECT_TRUE(file_drop::peek_snapshot().empty());

  gtk_selection_data_free(list);
  gtk_selection_data_free(text);
  g_object_unref(context);
  g_object_unref(text_drag);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace ludrin

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
