#include "velun/gtk/application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "velun/core/compositing.hpp"
#include "velun/core/log.hpp"
#include "velun/core/message.hpp"
#include "velun/core/process_clock.hpp"
#include "velun/core/system_error.hpp"
#include "velun/core/url.hpp"
#include "velun/gtk/asset_stream.hpp"
#include "velun/gtk/downloads.hpp"

namespace velun::gtk {

// Owned by `windows_` through a unique_ptr. Its address is the user data of the signal handlers,
// so the object must stay in place until the widget's destroy signal has been handled.
struct Application::Window {
  Application* app = nullptr;
  std::string label;
  bool file_drop = true;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitUserScript* first_page_script = nullptr;  // removed once the first page has committed
  bool fullscreen = false;
  bool drop_pending = false;  // a native file drop is waiting for its URI list
  // Only the bridge in this window's main frame knows it: messages and velun:// calls without
  // it come from another frame (or are forged) and get no command.
  std::string channel_key;
  std::string home_url;              // the page the window was made with
  std::deque<double> page_losses;    // when its web process ended lately (steady seconds)
  std::string lost_reason;           // why, for the page that says the window gave up

  ~Window() {
    // Still set when the window goes away before a page has committed; otherwise view_load_changed
    // has already released it.
    if (first_page_script) webkit_user_script_unref(first_page_script);
  }
};

namespace {

constexpr const char* kIpcPrefix = "/__velun__/";
// The page a window shows when its page keeps being lost.
constexpr const char* kLostPagePath = "page-lost";
// Byte replies from this size on go over the loopback server; below it the velun:// path is
// as fast and needs no extra connection. The bridge uses the same bound for byte bodies.
constexpr std::size_t kLoopbackMinimum = 64 * 1024;

// The app's own pages: scripts only from the app (its own inline scripts by their hashes,
// WebAssembly compiled in place, workers from blobs), no plugins, and frames only from the
// app itself or its blob/data documents. A blob document takes this policy over, and its 'self'
// is the blob, so the app's origin is named too: otherwise the app could not show its own blobs
// (a PDF it prints) in a frame.
std::string page_security_policy(const Bytes& html) {
  // Each inline script adds one hash source. The hash covers the exact bytes between the tags, so
  // it has to be made from the same text that is sent.
  std::string hashes;
  const std::string_view page(reinterpret_cast<const char*>(html.data()), html.size());
  for (std::size_t at = page.find("<script"); at != std::string_view::npos; at = page.find("<script", at + 1)) {
    const auto tag_end = page.find('>', at);
    if (tag_end == std::string_view::npos) break;
    const auto tag = page.substr(at, tag_end - at);
    const auto close = page.find("</script>", tag_end);
    if (close == std::string_view::npos) break;
    // A script loaded by address falls under the source list and needs no hash.
    if (tag.find(" src=") != std::string_view::npos) continue;
    const auto body = page.substr(tag_end + 1, close - tag_end - 1);
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum, digest, &length);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(digest, length);
    // A 32-byte digest gives 44 base64 characters, so an entry looks like 'sha256-<44
    // characters>', with a leading space to separate it from the one before.
    hashes += std::string(" 'sha256-") + b64 + "'";
    g_free(b64);
  }
  return "script-src 'self' 'wasm-unsafe-eval' blob:" + hashes +
         "; worker-src 'self' blob:; object-src 'none'; base-uri 'self'; frame-src 'self' blob: data:; "
         "frame-ancestors 'self' velun://localhost";
}

// A reply to a script message, kept alive until the command answers.
struct PendingReply {
  // One reference is held on each of these two; finish_reply gives both back.
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Must run once per PendingReply, on the main thread: it answers the page, drops both references
// and deletes `p`.
void finish_reply(PendingReply* p, const std::string& text) {
  JSCValue* value = jsc_value_new_string(p->context, text.c_str());
  webkit_script_message_reply_return_value(p->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
}

// Answers with the content of `stream` (`length` bytes, or -1 when not known ahead); takes the stream.
// `policy`, when given, is the page's Content-Security-Policy.
void respond_stream(WebKitURISchemeRequest* request, int status, const std::string& mime, GInputStream* stream,
                    gint64 length, const std::string& policy = {}) {
  // The response takes its own reference to the stream, so the caller's one is dropped at the end
  // of this function.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, status == 200   ? "OK"
                                                             : status == 404 ? "Not Found"
                                                             : status == 403 ? "Forbidden"
                                                                             : "Bad Request");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // fetch() only sees the type when it stands in the HTTP headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // Takes ownership of `headers`, which is why they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void respond(WebKitURISchemeRequest* request, int status, const std::string& mime, std::shared_ptr<const Bytes> body) {
  // The policy has to be computed before `body` is moved into the holder below.
  const std::string policy = mime.rfind("text/html", 0) == 0 ? page_security_policy(*body) : std::string();
  // GBytes wants a plain pointer and a free function. The heap-allocated shared_ptr keeps the body
  // alive, without a copy, until WebKit has finished reading it.
  auto* holder = new std::shared_ptr<const Bytes>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      (*holder)->data(), (*holder)->size(), [](gpointer p) { delete static_cast<std::shared_ptr<const Bytes>*>(p); },
      holder);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  // The stream holds its own reference to `bytes`, so the one made above can be released right
  // after.
  respond_stream(request, status, mime, g_memory_input_stream_new_from_bytes(bytes), size, policy);
  g_bytes_unref(bytes);
}

// Answers an embedded asset decoded as WebKit reads it: only the first bytes, for the type, are
// decoded here on the main thread.
bool respond_asset(WebKitURISchemeRequest* request, const assets::Table& table, const assets::Found& found) {
  // Returning false means that nothing has been sent yet, so the caller can still finish the
  // request with an error.
  auto decoder = std::make_unique<assets::StreamDecoder>(table.blob + found.entry->offset, found.entry->size);
  std::string head(64, '\0');
  std::size_t filled = 0;
  // One read may deliver less than asked for, so this loops until 64 bytes are there or the asset
  // ends. A 20-byte asset leaves `head` at 20 bytes.
  while (filled < head.size()) {
    auto n = decoder->read(reinterpret_cast<std::uint8_t*>(head.data()) + filled, head.size() - filled);
    if (!n) return false;
    if (*n == 0) break;
    filled += *n;
  }
  head.resize(filled);
  const std::string mime = assets::mime_type(found.key, head);
  if (mime.rfind("text/html", 0) == 0) {
    // A page is small and its policy is made from its whole text: it is decoded here, at once.
    auto page = std::make_shared<Bytes>(head.begin(), head.end());
    std::uint8_t chunk[16 * 1024];
    for (;;) {
      auto n = decoder->read(chunk, sizeof chunk);
      if (!n) return false;
      if (*n == 0) break;
      page->insert(page->end(), chunk, chunk + *n);
    }
    respond(request, 200, mime, std::move(page));
    return true;
  }
  // `head` travels with the decoder for the same reason: the stream has to deliver those bytes
  // first. The length is passed as unknown.
  respond_stream(request, 200, mime, asset_stream_new(std::move(decoder), std::move(head)), -1);
  return true;
}

void respond_text(WebKitURISchemeRequest* request, int status, const std::string& mime, const std::string& text) {
  respond(request, status, mime, std::make_shared<Bytes>(text.begin(), text.end()));
}

// The request's body, counted while it is read: none once it passes `limit` bytes.
std::optional<Bytes> read_body(WebKitURISchemeRequest* request, std::uint64_t limit) {
  Bytes out;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body gives an empty result, which differs from the empty optional used for
  // one that is too large.
  if (!body) return out;
  std::uint8_t chunk[64 * 1024];
  bool within = true;
  for (;;) {
    gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    // Checked before appending, so `out` does not grow past `limit`. With a limit of 100000, reads
    // of 65536 and 34464 bytes just fit, and one byte more is refused.
    if (out.size() + static_cast<std::uint64_t>(n) > limit) {
      within = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  g_object_unref(body);
  if (!within) return std::nullopt;
  return out;
}

}  // namespace

// Signal handlers, friends of Application.
struct Callbacks {
  static void scheme(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<Application*>(self)->handle_scheme_request(request);
  }

  static gboolean message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    // The answer may come long after this callback returns, so the reply and its script context
    // are both kept referenced. Each path from here ends in finish_reply or hands `pending` on.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    std::string text;
    // A message that is not a string leaves `text` empty and is judged by read_command_message
    // like other input.
    if (jsc_value_is_string(value)) {
      char* raw = jsc_value_to_string(value);
      text = raw ? raw : "";
      g_free(raw);
    }
    // Anything a page sends is checked before use: a bad message is answered with an error,
    // never thrown out of this callback.
    auto read = read_command_message(text, w->channel_key);
    if (auto* error = std::get_if<std::string>(&read)) {
      finish_reply(pending, json{{"err", *error}}.dump());
      return TRUE;
    }
    auto& message = std::get<CommandMessage>(read);
    Invocation inv;
    inv.window_label = w->label;
    // Read now, while the calling page is still the one shown; the view may have moved on by the
    // time the command runs.
    const char* uri = webkit_web_view_get_uri(w->view);
    inv.page_url = uri ? uri : "";
    inv.command = std::move(message.cmd);
    Application* app = w->app;
    if (message.upload) {
      // The page is about to send a large byte body: it posts it to this URL, and the call
      // runs when it has arrived. No URL: it uses the velun:// path.
      inv.has_body = true;
      // Looked up before the move in the next statement, which empties `inv`.
      inv.body_limit = app->runtime_->commands().body_limit(inv.command);
      auto url = app->byte_server_->expect_upload(std::move(inv));
      finish_reply(pending, json{{"upload", url ? json(*url) : json(nullptr)}}.dump());
      return TRUE;
    }
    inv.args = std::move(message.args);
    // Copied, because the window may be gone when the command answers; the callback must not touch
    // `w`.
    std::string label = w->label;
    app->runtime_->invoke(std::move(inv), [app, pending, label](Reply r) {
      // The runtime's callback need not come on the main thread, while WebKit objects must be used
      // there, so the answer is posted.
      app->post_to_main([app, pending, label, r = std::move(r)] {
        json out;
        if (r.is_error()) out = {{"err", r.message()}};
        else if (r.is_bytes()) out = {{"bytes", app->byte_reply_url(label, r.data())}};
        // Values go out as their own text so answers with a fixed key order keep it.
        if (!r.is_error() && !r.is_bytes()) finish_reply(pending, "{\"ok\":" + r.value_text() + "}");
        else finish_reply(pending, out.dump(-1, ' ', false, json::error_handler_t::replace));
      });
    });
    return TRUE;
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    // Other decisions, such as those about responses, are left to WebKit by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* w = static_cast<Application::Window*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // allow_navigation comes first, so it also sees addresses meant for a new window. Those are
    // then ignored whatever it answers: no window is opened from here.
    if (!w->app->runtime_->allow_navigation(w->label, uri ? uri : "") ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // Native file drops (windows with file_drop on): files dragged over the view are taken by
  // the shell, not the page — WebKit never sees the drag, so the page neither gets drop events
  // nor navigates to the file. Other drags (text, links) reach the page as usual.
  static bool offers_files(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
      if (GDK_POINTER_TO_ATOM(t->data) == gdk_atom_intern_static_string("text/uri-list")) return true;
    return false;
  }

  static gboolean drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    // FALSE lets WebKit's own handler see the drag. TRUE ends the emission, so a file drag stops
    // here.
    if (!offers_files(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!offers_files(context)) return FALSE;
    // Set before the data is requested, because it is how drag_data_received tells this request
    // from those WebKit makes itself.
    static_cast<Application::Window*>(data)->drop_pending = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                 guint, guint time, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    // Data for a drag the page handles also arrives here and must pass through untouched.
    if (!w->drop_pending || gtk_selection_data_get_target(selection) != gdk_atom_intern_static_string("text/uri-list"))
      return;
    w->drop_pending = false;
    // Keeps WebKit's default handler from receiving the list as well.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const guchar* raw = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    auto paths = file_paths_from_uri_list(
        raw && length > 0 ? std::string_view(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length)) : "");
    // Success is reported when at least one path was found. The FALSE says the source must not
    // delete its files.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) w->app->deliver_drop(w->label, std::move(paths));
  }

  // The first showing of each window, and the first page its view commits to, go to the log with
  // the process's age, for start-up timing.
  static void log_moment(const Application::Window* w, const char* what) {
    const double now = epoch_ms();
    // Without a process age nothing is logged.
    if (auto age = process_age_ms()) {
      char line[200];
      // The start time is derived from both clocks: at 1000500 ms with an age of 500 ms the
      // process started at 1000000.
      std::snprintf(line, sizeof line, " %s %.0f ms after process start (process started at %.0f ms after the epoch)",
                    what, *age, now - *age);
      log::info("velun::window", "Window `" + w->label + "`" + line);
    }
  }

  static gboolean window_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
    // Disconnects itself, so hiding and showing the window again logs nothing.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(window_mapped), data);
    log_moment(static_cast<Application::Window*>(data), "shown");
    return FALSE;
  }

  static void view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // The handler stays connected through the earlier load events and leaves at the first commit.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(view_load_changed), data);
    auto* w = static_cast<Application::Window*>(data);
    // The page has started with its first-page script (scripts at document start run before the web process
    // reports the commit); no later page gets it.
    if (w->first_page_script) {
      // The pointer was kept for this call, since removal needs the script object itself.
      // Afterwards the reference goes and the field is cleared, so the destructor does not release
      // it twice.
      webkit_user_content_manager_remove_script(w->content, w->first_page_script);
      webkit_user_script_unref(w->first_page_script);
      w->first_page_script = nullptr;
    }
    log_moment(w, "page committed");
  }

  // The web process behind a window's page ended (a crash, the memory limit, a kill): the
  // page is gone. It is loaded again, and restores its session as a new window does.
  static void web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    w->app->page_lost(w->label, reason == WEBKIT_WEB_PROCESS_CRASHED                   ? PageLoss::Crashed
                                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageLoss::ExceededMemory
                                                                                      : PageLoss::Ended);
  }

  static void view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    // A page that closes itself skips WindowCloseRequested, so this close cannot be prevented.
    gtk_widget_destroy(w->widget);
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    // TRUE keeps the window open. With FALSE, GTK's default handling destroys the widget, which
    // leads to the destroy callback below.
    auto event = RunEvent::of(RunEvent::Kind::WindowCloseRequested, w->label);
    w->app->emit_run_event(event);
    return event.prevented ? TRUE : FALSE;
  }

  static void destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Application::Window*>(data);
    // `w` is freed by the time this returns.
    w->app->window_destroyed(w);
  }

  static gboolean window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    // Recorded from events because GTK 3 has no query for it; window_geometry reads the field.
    static_cast<Application::Window*>(data)->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* app = static_cast<Application*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->runtime_->context().info.name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that are missing stay 0, so "2.5" is reported as 2.5.0.
    std::sscanf(app->runtime_->context().info.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), app);
  }

  static WebKitWebView* create_web_view(WebKitAutomationSession*, gpointer self) {
    // Automation attaches to the window labelled "main"; if it does not exist, no view is offered.
    auto* w = static_cast<Application*>(self)->find("main");
    return w ? w->view : nullptr;
  }
};

// Must run on the GTK main thread: its id is recorded here, and on_main_thread compares against
// it.
Application::Application(Builder builder, Context context, Options options)
    : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {
  runtime_ = std::make_unique<Runtime>(std::move(builder), std::move(context), *this);
  init_script_ = runtime_->init_script();

  std::error_code ec;
  // A failure is left in `ec` and does not stop construction.
  std::filesystem::create_directories(options_.data_dir, ec);
  std::filesystem::create_directories(options_.cache_dir, ec);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!web_context_) throw std::runtime_error("the web context could not be created");
  // VELUN_LOOPBACK_BYTES=0 keeps every byte transfer on the velun:// scheme (no listening
  // socket; the benchmark compares both paths with it).
  const char* loopback = std::getenv("VELUN_LOOPBACK_BYTES");
  ByteServer::Options byte_options{.origins = runtime_->context().allowed_origins};
  if (loopback && std::string(loopback) == "0") byte_options.origins.clear();
  // The server hands each finished upload to this function as a call with a resolver, and the call
  // then runs from the main queue.
  byte_server_ = std::make_unique<ByteServer>(std::move(byte_options), [this](Invocation call, Resolver resolve) {
        // A lambda that is not mutable holds its captures as const, so the call sits behind a
        // pointer that lets the task move it out.
        auto shared = std::make_shared<Invocation>(std::move(call));
        post_to_main([this, shared, resolve = std::move(resolve)] { runtime_->invoke(std::move(*shared), resolve); });
      });
  webkit_web_context_register_uri_scheme(web_context_, "velun", Callbacks::scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velun");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velun");
  handle_downloads(web_context_, options_.automation);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(Callbacks::automation_started), this);
  }
}

Application::~Application() {
  // First, so that nothing posted during teardown is queued for an object that is going away.
  close_main_queue();
  // Walks a copy, because each dialog's destroy handler erases itself from `open_dialogs_`. The
  // dismissed callbacks run here, while the runtime still exists.
  for (void* dialog : std::vector<void*>(open_dialogs_)) gtk_widget_destroy(GTK_WIDGET(dialog));
  byte_server_.reset();
  for (auto& [label, w] : windows_) {
    // Disconnected first; otherwise the destroy signal would enter window_destroyed, which changes
    // `windows_` during this loop and could ask for an exit.
    g_signal_handlers_disconnect_by_data(w->widget, w.get());
    gtk_widget_destroy(w->widget);
  }
  windows_.clear();
  // After the windows and the byte server, since their callbacks use the runtime.
  runtime_.reset();
  if (web_context_) g_object_unref(web_context_);
}

int Application::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  // Setup is queued instead of called, so it runs inside the main loop and may create windows or
  // quit like later code.
  post_to_main([this] {
    if (auto error = runtime_->run_setup()) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", error->c_str());
      // After a failed setup, Ready is not emitted and run returns 101.
      quit(101);
      return;
    }
    emit_run_event(RunEvent::of(RunEvent::Kind::Ready));
  });
  // If quit was called before run, the loop is not entered and the queued setup is dropped below.
  if (!quitting_) gtk_main();
  close_main_queue();
  return exit_code_;
}

void Application::quit(int code) {
  // A later call still replaces the code, but the loop is told to stop once: quit(3) followed by
  // quit(0) returns 0.
  exit_code_ = code;
  if (quitting_) return;
  quitting_ = true;
  // gtk_main_quit is valid only inside a running loop.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void Application::emit_run_event(const RunEvent& event) { runtime_->run_event(event, handler_); }

void Application::deliver_opened_urls(std::vector<std::string> urls) {
  auto event = RunEvent::of(RunEvent::Kind::Opened);
  event.urls = std::move(urls);
  emit_run_event(event);
}

void Application::deliver_drop(const std::string& label, std::vector<std::string> paths) {
  auto* w = find(label);
  // Unknown windows and those with file drops turned off are skipped, which also covers callers
  // other than the drag handlers.
  if (!w || !w->file_drop) return;
  auto event = RunEvent::of(RunEvent::Kind::DragDrop, label);
  event.paths = std::move(paths);
  emit_run_event(event);
}

void Application::post_to_main(std::function<void()> task) {
  // Declared outside the locked block so that a refused task is destroyed after the unlock; its
  // destructor may run code that posts again.
  std::function<void()> dropped;
  bool wake = false;
  {
    std::lock_guard lock(main_queue_mutex_);
    if (main_queue_closed_) {
      dropped = std::move(task);  // destroyed outside the lock
    } else {
      main_queue_.push_back(std::move(task));
      // One source serves a whole batch. Three posts before the loop turns attach a single source,
      // and run_main_queue then takes all three.
      wake = !main_queue_wake_pending_;
      main_queue_wake_pending_ = true;
    }
  }
  if (!wake) return;
  // An idle source, not g_main_context_invoke: that would run the task at once when posted
  // from the main thread, ahead of what is already queued and inside the caller.
  GSource* source = g_idle_source_new();
  // Idle sources start at a low priority, which would let redraws and other events delay the
  // tasks.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer self) -> gboolean {
        static_cast<Application*>(self)->run_main_queue();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, nullptr);
  // The main context keeps its own reference, so the source lives until its callback returns
  // G_SOURCE_REMOVE.
  g_source_unref(source);
}

void Application::run_main_queue() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(main_queue_mutex_);
    // Taken and marked in one locked step, so a post arriving right after this attaches a new
    // source and is not lost.
    tasks.swap(main_queue_);
    main_queue_wake_pending_ = false;
  }
  // Runs in posting order without the lock, so tasks may post; what they add waits for the next
  // batch. A task that quits does not stop the rest of this one.
  for (auto& task : tasks) task();
}

void Application::close_main_queue() {
  // Outlives the lock below. A second call, as from the destructor after run, finds an empty queue
  // and changes nothing.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(main_queue_mutex_);
    main_queue_closed_ = true;
    dropped.swap(main_queue_);
  }
  // Destroying the tasks releases whoever waits on them (a broken promise), outside the lock.
}

bool Application::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Application::Window* Application::find(const std::string& label) const {
  // `windows_` has no lock, so lookups belong on the main thread. The pointer is borrowed and ends
  // with the window.
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Application::deliver_event(const std::string& label, const std::string& message) {
  auto* w = find(label);
  if (!w) return;
  // `message` is inserted as script source and must already be JSON. The guard makes this a no-op
  // on a page without the bridge.
  std::string script = "window.__VELUN__ && window.__VELUN__.__deliver(" + message + ");";
  webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

bool Application::set_window_title(const std::string& label, const std::string& title) {
  // The caller blocks in get(), so capturing by reference is sound. The main thread must not be
  // waiting for the caller meanwhile.
  if (!on_main_thread()) return runtime_->app().run_on_main([&] { return set_window_title(label, title); }).get();
  auto* w = find(label);
  if (!w) return false;
  gtk_window_set_title(GTK_WINDOW(w->widget), title.c_str());
  return true;
}

void Application::show_message(const std::optional<std::string>& parent, const MessageDialog& d,
                               std::function<void()> dismissed) {
  // Stays null for an unknown parent, and the dialog then shows without an owner.
  GtkWindow* owner = nullptr;
  if (parent)
    if (auto* w = find(*parent)) owner = GTK_WINDOW(w->widget);
  GtkMessageType type = d.kind == "error" ? GTK_MESSAGE_ERROR : d.kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", d.message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), d.ok_label ? d.ok_label->c_str() : "OK", GTK_RESPONSE_OK);
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  // No gtk_dialog_run: its loop of its own would hold start-up and stop signals while it shows.
  struct Shown {
    Application* app;
    std::function<void()> dismissed;
  };
  // Freed by the closure's notify function below, once the destroy handler is disconnected.
  auto* shown = new Shown{this, std::move(dismissed)};
  open_dialogs_.push_back(dialog);
  // Pressing the button and closing the dialog both give a response, so both lead to the destroy
  // handler and to `dismissed`.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(self)); }),
                   nullptr);
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
        auto* shown = static_cast<Shown*>(data);
        // Removed before the callback runs, so `open_dialogs_` does not hold a dying widget if the
        // callback looks at the application.
        std::erase(shown->app->open_dialogs_, static_cast<void*>(self));
        auto dismissed = std::move(shown->dismissed);
        // Cleared so that a repeated destroy signal does not call it twice.
        shown->dismissed = nullptr;
        if (dismissed) dismissed();
      }),
      shown, [](gpointer data, GClosure*) { delete static_cast<Shown*>(data); }, GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

bool Application::create_window(const WindowSpec& spec, std::string& error) {
  if (!on_main_thread()) {
    error = "windows are created on the main thread";
    return false;
  }
  if (find(spec.label)) {
    error = "a window with label `" + spec.label + "` already exists";
    return false;
  }
  // The handlers below get w.get(). Moving the unique_ptr into the map later does not change that
  // address.
  auto w = std::make_unique<Window>();
  w->app = this;
  w->label = spec.label;
  w->file_drop = spec.file_drop;
  // A new key per window, so one window's key is not accepted for calls from another.
  w->channel_key = random_token();
  w->home_url = spec.url;
  w->content = webkit_user_content_manager_new();
  // The bridge, holding the window's channel key, runs in the main frame only.
  const std::string page_script = std::string(kBridgeScript) + "('" + w->channel_key + "');\n" + init_script_;
  WebKitUserScript* script = webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w->content, script);
  // The manager holds its own reference. The first-page script below keeps ours too, because it
  // has to be removed later.
  webkit_user_script_unref(script);
  if (!spec.first_page_script.empty()) {
    w->first_page_script = webkit_user_script_new(spec.first_page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content, w->first_page_script);
  }
  // Connected before the handler is registered, so no message can arrive unheard. The signal
  // detail and the registered name must be the same.
  g_signal_connect(w->content, "script-message-with-reply-received::velun", G_CALLBACK(Callbacks::message), w.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "velun", nullptr);

  // Under automation every window can be driven, so tests reach windows the page opens.
  const bool automated = options_.automation;
  // Built through g_object_new because these three properties can be set only at construction.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         w->content, "is-controlled-by-automation", automated, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_enable_developer_extras(settings, options_.developer_extras);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (!compositing::enabled(std::getenv(compositing::kVariable))) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Driven by tests: the page's console goes to standard output, beside the shell's own log.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automated);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(Callbacks::decide_policy), w.get());
  g_signal_connect(w->view, "close", G_CALLBACK(Callbacks::view_close), w.get());
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(Callbacks::web_process_terminated), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(Callbacks::view_load_changed), w.get());
  // Without file_drop these are not connected, and file drags reach the page like other drags.
  if (spec.file_drop) {
    g_signal_connect(w->view, "drag-motion", G_CALLBACK(Callbacks::drag_motion), w.get());
    g_signal_connect(w->view, "drag-drop", G_CALLBACK(Callbacks::drag_drop), w.get());
    g_signal_connect(w->view, "drag-data-received", G_CALLBACK(Callbacks::drag_data_received), w.get());
  }

  w->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->widget), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->widget), spec.width, spec.height);
  gtk_window_set_resizable(GTK_WINDOW(w->widget), spec.resizable);
  // A zero in one dimension leaves that one free: 400 by 0 limits the width alone.
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->widget), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->widget), GTK_WIDGET(w->view));
  g_signal_connect(w->widget, "delete-event", G_CALLBACK(Callbacks::delete_event), w.get());
  g_signal_connect(w->widget, "destroy", G_CALLBACK(Callbacks::destroy), w.get());
  g_signal_connect(w->widget, "window-state-event", G_CALLBACK(Callbacks::window_state), w.get());
  g_signal_connect(w->widget, "map-event", G_CALLBACK(Callbacks::window_mapped), w.get());

  // `w` is empty after the move, so the remaining steps go through this pointer.
  Window* raw = w.get();
  windows_[spec.label] = std::move(w);
  runtime_->webview_ready(spec.label);  // plugins may restore geometry before the window shows
  // Loaded after the window is in `windows_`: scheme requests are matched to their window by
  // searching that map.
  webkit_web_view_load_uri(raw->view, spec.url.c_str());
  // A window made with visible off stays hidden; focus_window shows it too.
  if (spec.visible) gtk_widget_show_all(raw->widget);
  return true;
}

bool Application::close_window(const std::string& label) {
  auto* w = find(label);
  if (!w) return false;
  // Goes through delete-event, so a handler may prevent the close. True means it was requested,
  // not that the window is gone.
  gtk_window_close(GTK_WINDOW(w->widget));
  return true;
}

bool Application::focus_window(const std::string& label) {
  auto* w = find(label);
  if (!w) return false;
  // A hidden window must be shown and a minimized one restored before it can be brought to the
  // front.
  gtk_widget_show_all(w->widget);
  gtk_window_deiconify(GTK_WINDOW(w->widget));
  gtk_window_present(GTK_WINDOW(w->widget));
  return true;
}

std::optional<bool> Application::window_focused(const std::string& label) const {
  auto* w = find(label);
  if (!w) return std::nullopt;
  return gtk_window_has_toplevel_focus(GTK_WINDOW(w->widget)) != FALSE;
}

std::optional<std::string> Application::window_url(const std::string& label) const {
  auto* w = find(label);
  if (!w) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(w->view);
  // No result covers both an unknown window and a view that has no address yet.
  if (!uri) return std::nullopt;
  return std::string(uri);
}

bool Application::destroy_window(const std::string& label) {
  auto* w = find(label);
  if (!w) return false;
  // Unlike close_window this does not ask: WindowCloseRequested is skipped and the window is gone
  // on return.
  gtk_widget_destroy(w->widget);
  return true;
}

std::optional<WindowGeometry> Application::window_geometry(const std::string& label) const {
  auto* w = find(label);
  if (!w) return std::nullopt;
  WindowGeometry g;
  gtk_window_get_position(GTK_WINDOW(w->widget), &g.x, &g.y);
  gtk_window_get_size(GTK_WINDOW(w->widget), &g.width, &g.height);
  g.maximized = gtk_window_is_maximized(GTK_WINDOW(w->widget));
  g.visible = gtk_widget_get_visible(w->widget);
  g.fullscreen = w->fullscreen;
  return g;
}

void Application::apply_window_geometry(const std::string& label, const WindowGeometry& g) {
  auto* w = find(label);
  if (!w) return;
  GtkWindow* win = GTK_WINDOW(w->widget);
  // A size that is not positive is ignored, but the position below is still applied.
  if (g.width > 0 && g.height > 0) {
    // The default size serves a window not shown yet, the resize one already on screen.
    gtk_window_set_default_size(win, g.width, g.height);
    gtk_window_resize(win, g.width, g.height);
  }
  gtk_window_move(win, g.x, g.y);
  // Comes after size and position, so that leaving the maximized state returns to them. `visible`
  // is not applied here.
  if (g.maximized) gtk_window_maximize(win);
  if (g.fullscreen) gtk_window_fullscreen(win);
}

void* Application::native_webview(const std::string& label) const {
  auto* w = find(label);
  return w ? w->view : nullptr;
}

void Application::request_exit(int code) {
  // Posted, so other threads may call this, and the caller finishes before the handlers run.
  post_to_main([this, code] {
    auto event = RunEvent::of(RunEvent::Kind::ExitRequested);
    event.exit_code = code;
    emit_run_event(event);
    if (!event.prevented) quit(code);
  });
}

void Application::window_destroyed(Window* w) {
  // Copied because the label is still needed while the window is being taken apart.
  const std::string label = w->label;
  {
    std::lock_guard lock(pending_mutex_);
    // Byte replies this window has not fetched can no longer be claimed, since a fetch must come
    // from the same label.
    std::erase_if(pending_bytes_, [&](const auto& entry) { return entry.second.first == label; });
  }
  byte_server_->forget_window(label);
  // Takes the window out of the map but keeps it alive to the end of this function. Handlers of
  // the next event no longer find it and may create a new one under the same label.
  auto node = windows_.extract(label);
  emit_run_event(RunEvent::of(RunEvent::Kind::WindowDestroyed, label));
  // Checked after the event, so a handler that opened another window keeps the application
  // running. While quitting, no second exit is requested.
  if (windows_.empty() && !quitting_) {
    auto event = RunEvent::of(RunEvent::Kind::ExitRequested);
    emit_run_event(event);
    if (!event.prevented) quit(0);
  }
}

std::string page_loss_text(PageLoss loss) {
  switch (loss) {
    case PageLoss::Crashed: return "its web process crashed or was killed";
    case PageLoss::ExceededMemory: return "its web process exceeded its memory limit";
    case PageLoss::Ended: return "its web process was ended";
  }
  // Reached for a value outside the enumeration.
  return "its web process ended";
}

bool PageLossHistory::note(double now) {
  while (!times.empty() && now - times.front() > kWindowSeconds) times.pop_front();
  // With the three losses and one minute named in the messages, losses at 0, 20 and 50 s make the
  // third return false. At 0, 20 and 70 s the first has expired, so the page is loaded again.
  times.push_back(now);
  if (times.size() < kLimit) return true;
  times.clear();  // the error page's restart begins a new count
  return false;
}

std::string lost_page_html(const std::string& reason, const std::string& home_url) {
  // Both values go through this, since one stands in the text and the other inside a quoted
  // attribute.
  const auto escape = [](const std::string& text) { return html_escaped(text); };
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>The page stopped</title><style>"
         "body{font:15px system-ui,sans-serif;margin:0;display:grid;place-items:center;min-height:100vh;"
         "background:#f6f7f9;color:#1d2330}main{max-width:34rem;padding:2rem}h1{font-size:1.3rem}"
         "a.restart{display:inline-block;margin-top:1rem;padding:.6rem 1.2rem;border-radius:6px;background:#2456c8;"
         "color:#fff;text-decoration:none}</style></head><body><main id=\"page-lost\">"
         "<h1>This window's page keeps stopping</h1><p>The page was lost three times within a minute, so it is not "
         "loaded again by itself. Last time " + escape(reason) + ".</p>"
         "<p>Your files are kept on this computer. Restart the page to go on working with them.</p>"
         "<a class=\"restart\" id=\"restart\" href=\"" + escape(home_url) + "\">Restart</a></main></body></html>";
}

void Application::page_lost(const std::string& label, PageLoss loss) {
  auto* w = find(label);
  if (!w || quitting_) return;
  const std::string why = page_loss_text(loss);
  // The steady clock, so changing the system time does not distort the intervals.
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The stored times are moved into the helper and back, so the window keeps the updated list on
  // both paths.
  PageLossHistory history{std::move(w->page_losses)};
  const bool reload = history.note(now);
  w->page_losses = std::move(history.times);
  if (!reload) {
    // Stored before the load, because handle_ipc_request reads it when the view asks for the error
    // page.
    w->lost_reason = why;
    log::error("velun::window", "The page of window `" + label + "` was lost: " + why +
                                    "; three times within a minute, so the error page shows instead");
    const std::string url = std::string("velun://localhost") + kIpcPrefix + kLostPagePath;
    webkit_web_view_load_uri(w->view, url.c_str());
    return;
  }
  // The page it was on, when that is one of the app's; else the window's first page.
  const char* current = webkit_web_view_get_uri(w->view);
  std::string url = current ? current : "";
  const auto here = parse_url(url), home = parse_url(w->home_url);
  if (!here || !home || here->origin() != home->origin() || url.find(kIpcPrefix) != std::string::npos)
    url = w->home_url;
  log::warn("velun::window", "The page of window `" + label + "` was lost: " + why + "; loading it again");
  webkit_web_view_load_uri(w->view, url.c_str());
}

std::string Application::byte_reply_url(const std::string& label, std::shared_ptr<const Bytes> bytes) {
  if (bytes->size() >= kLoopbackMinimum)
    if (auto url = byte_server_->offer(label, bytes)) return *url;
  std::string token = random_token();
  std::lock_guard lock(pending_mutex_);
  // Stored with the label, so that a token works only from the window it was made for.
  pending_bytes_[token] = {label, std::move(bytes)};
  return std::string("velun://localhost") + kIpcPrefix + "bytes/" + token;
}

void Application::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto url = parse_url(uri ? uri : "");
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  // A URL without a host is refused here as well.
  if (!url || url->host != std::optional<std::string>("localhost")) {
    respond_text(request, 404, "text/plain", "unknown host");
    return;
  }
  if (path.rfind(kIpcPrefix, 0) == 0) {
    // The prefix has 11 characters, so "/__velun__/bytes/abc" is passed on as "bytes/abc".
    handle_ipc_request(request, path.substr(std::char_traits<char>::length(kIpcPrefix)));
    return;
  }
  if (!options_.assets) {
    respond_text(request, 404, "text/plain", "no assets");
    return;
  }
  auto found = assets::find_for_request(*options_.assets, path);
  // A false from respond_asset means no response was started, so finishing with an error here does
  // not answer twice.
  if (!found || !respond_asset(request, *options_.assets, *found)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

void Application::handle_ipc_request(WebKitURISchemeRequest* request, const std::string& rest) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* caller = nullptr;
  for (auto& [label, w] : windows_)
    if (w->view == view) caller = w.get();
  // A request that cannot be tied to one of our windows gets nothing, since the checks below
  // depend on the caller.
  if (!caller) {
    respond_text(request, 400, "text/plain", "unknown caller");
    return;
  }
  if (rest == kLostPagePath) {
    // Answered before the key check: the error page is opened by a plain load, which carries no
    // key.
    respond_text(request, 200, "text/html; charset=utf-8", lost_page_html(caller->lost_reason, caller->home_url));
    return;
  }
  if (rest.rfind("bytes/", 0) == 0) {
    std::shared_ptr<const Bytes> bytes;
    {
      std::lock_guard lock(pending_mutex_);
      auto it = pending_bytes_.find(rest.substr(6));
      // A reply is handed out once: the matching window takes it from the map. A request from
      // another window gets 404 and leaves the entry in place.
      if (it != pending_bytes_.end() && it->second.first == caller->label) {
        bytes = std::move(it->second.second);
        pending_bytes_.erase(it);
      }
    }
    if (!bytes) respond_text(request, 404, "text/plain", "no such byte reply");
    else respond(request, 200, "application/octet-stream", std::move(bytes));
    return;
  }
  if (rest.rfind("invoke/", 0) != 0) {
    respond_text(request, 404, "text/plain", "unknown channel path");
    return;
  }
  // "invoke/<channel key>/<command>": only the main frame's bridge knows the key.
  const std::string call = rest.substr(7);
  const auto slash = call.find('/');
  // The key is compared before the command name is decoded or the body read.
  if (slash == std::string::npos || caller->channel_key.empty() || call.substr(0, slash) != caller->channel_key) {
    respond_text(request, 403, "text/plain", "not sent by the application's page");
    return;
  }
  Invocation inv;
  // Decoded after the split, so an escaped slash in the name does not move the boundary:
  // "save%20as" becomes "save as".
  inv.command = percent_decode(call.substr(slash + 1));
  inv.window_label = caller->label;
  const char* page = webkit_web_view_get_uri(caller->view);
  inv.page_url = page ? page : "";
  auto limit = runtime_->commands().body_limit(inv.command);
  // Without a limit the largest value is passed, which no body can exceed. An empty result
  // therefore means that `limit` is set, and its refusal text can be read below.
  auto body = read_body(request, limit ? limit->bytes : std::numeric_limits<std::uint64_t>::max());
  if (!body) {
    respond_text(request, 413, "text/plain; charset=utf-8", limit->refusal);
    return;
  }
  inv.body = std::move(*body);
  inv.has_body = true;
  // Keeps the request alive until the command has answered; the posted task gives this reference
  // back after responding.
  g_object_ref(request);
  runtime_->invoke(std::move(inv), [this, request](Reply r) {
    post_to_main([request, r = std::move(r)] {
      HttpReply reply = http_reply(r);
      respond(request, reply.status, reply.type, reply.body);
      g_object_unref(request);
    });
  });
}

}  // namespace velun::gtk
