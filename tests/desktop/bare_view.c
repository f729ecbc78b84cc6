/* The reference for the start-up benchmark: the least a WebKitGTK window can do on this machine to show page 1 with
 * the app's PDF engine. A window with one web view loads a small page from a custom scheme (the way the shell serves
 * its own assets); the page reports when its script runs, then starts the viewer's engine from the app's own built
 * chunk and binary, opens the document and draws its first page on a canvas, with no interface around it. Each moment
 * is printed as "moment <name> <ms after process start>", the way the shell counts its own moments, so the benchmark
 * can print both side by side.
 *
 *     bare_view <built assets folder> <engine chunk> <engine binary> <document> [--no-compositing]
 *
 * Built by the benchmark with the system compiler against the same WebKitGTK the shell uses. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char* folder;
static const char* document;

/* Milliseconds since this process started (from /proc/self/stat, against the boot clock). */
static double age_ms(void) {
  FILE* f = fopen("/proc/self/stat", "r");
  if (!f) return -1;
  char line[2048];
  size_t n = fread(line, 1, sizeof line - 1, f);
  fclose(f);
  line[n] = 0;
  char* p = strrchr(line, ')');
  if (!p) return -1;
  unsigned long long ticks = 0;
  /* After the command's closing parenthesis: state is field 3, start time field 22. */
  int field = 2;
  for (char* tok = strtok(p + 1, " "); tok; tok = strtok(NULL, " ")) {
    if (++field == 22) {
      ticks = strtoull(tok, NULL, 10);
      break;
    }
  }
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

static void moment(const char* name) {
  printf("moment %s %.0f\n", name, age_ms());
  fflush(stdout);
}

/* The page: its script, then the engine alone (the app's own engine chunk and binary), the document opened from its
 * bytes and its first page drawn at the width the viewer gives it. The hash names the engine chunk and binary. */
static const char page[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title></head>"
    "<body style='margin:0'><canvas id='page'></canvas><script type='module'>\n"
    "const say = (m) => window.webkit.messageHandlers.moment.postMessage(m);\n"
    "const done = (task) => new Promise((ok, fail) => task.wait(ok, (e) => fail(new Error(JSON.stringify(e)))));\n"
    "say('script-running');\n"
    "try {\n"
    "  const [chunk, binary] = location.hash.slice(1).split('|');\n"
    "  const { createPdfiumEngine } = await import('./' + chunk);\n"
    "  const engine = createPdfiumEngine('bare://view/' + binary, { fontFallback: null });\n"
    "  const bytes = fetch('bare://view/document.pdf').then((r) => r.arrayBuffer());\n"
    "  await done(engine.executor.readyTask);\n"
    "  say('engine-ready');\n"
    "  const doc = await done(engine.openDocumentBuffer({ id: 'd', content: await bytes }));\n"
    "  say('document-opened');\n"
    "  const first = doc.pages[0];\n"
    "  const scale = Math.min(2, (innerWidth - 80) / first.size.width);\n"
    "  const image = await done(engine.renderPageRaw(doc, first, { scaleFactor: scale }));\n"
    "  say('page-1-image');\n"
    "  const canvas = document.getElementById('page');\n"
    "  canvas.width = image.width;\n"
    "  canvas.height = image.height;\n"
    "  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(image.data), image.width, image.height), 0, 0);\n"
    "  requestAnimationFrame(() => say('page-1-drawn'));\n"
    "} catch (e) { say('failed: ' + e); }\n"
    "</script></body></html>";

static const char* type_of(const char* name) {
  const char* dot = strrchr(name, '.');
  if (!dot) return "application/octet-stream";
  if (strcmp(dot, ".js") == 0 || strcmp(dot, ".mjs") == 0) return "text/javascript";
  if (strcmp(dot, ".wasm") == 0) return "application/wasm";
  if (strcmp(dot, ".pdf") == 0) return "application/pdf";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || strcmp(path, "/") == 0 || strcmp(path, "/index.html") == 0) {
    GInputStream* in = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
    webkit_uri_scheme_request_finish(request, in, sizeof page - 1, "text/html");
    g_object_unref(in);
    return;
  }
  /* Only plain names in the one folder, and the document. */
  const char* name = path + 1;
  if (strchr(name, '/') || strstr(name, "..")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gchar* file = strcmp(name, "document.pdf") == 0 ? g_strdup(document) : g_build_filename(folder, name, NULL);
  gchar* bytes = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (!g_file_get_contents(file, &bytes, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* in = g_memory_input_stream_new_from_data(bytes, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, in, (gint64)length, type_of(name));
    g_object_unref(in);
  }
  g_free(file);
}

static void message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  moment(text);
  g_free(text);
}

static gboolean mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  moment("window-shown");
  return FALSE;
}

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_STARTED) moment("page-load-start");
  if (event == WEBKIT_LOAD_COMMITTED) moment("page-committed");
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s <assets folder> <engine chunk> <engine binary> <document> [--no-compositing]\n", argv[0]);
    return 2;
  }
  folder = argv[1];
  document = argv[4];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::moment", G_CALLBACK(message), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "moment");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  if (argc > 5 && strcmp(argv[5], "--no-compositing") == 0) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gchar* uri = g_strconcat("bare://view/index.html#", argv[2], "|", argv[3], NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_main();
  return 0;
}
