// The GTK 3 / WebKitGTK 4.1 backend: the event loop, windows with one web view each, the
// command bridge and the velun:// scheme. All windows share one web context and one
// persistent website-data folder.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velun/assets/assets.hpp"
#include "velun/core/app.hpp"
#include "velun/core/byte_server.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace velun::gtk {

struct Options {
  const assets::Table* assets = nullptr;  // what velun://localhost/ serves
  std::filesystem::path data_dir;         // website data (IndexedDB, local storage, ...)
  std::filesystem::path cache_dir;
  bool automation = false;                // allow WebDriver control (test builds only)
  bool developer_extras = false;
};

// Why a window's page was lost: its web process ended.
enum class PageLoss { Crashed, ExceededMemory, Ended };
// "its web process crashed or was killed", ...: the log's and the error page's words.
std::string page_loss_text(PageLoss loss);

// A window's recent page losses. Each is answered by loading the page again, unless it is the
// third within a minute: then the window shows an error page with a restart link instead.
struct PageLossHistory {
  static constexpr double kWindowSeconds = 60;
  static constexpr std::size_t kLimit = 3;
  std::deque<double> times;  // steady-clock seconds
  // Notes a loss at `now`; true when the page is to be loaded again.
  bool note(double now);
};

// The page shown instead: the reason, and a restart link to `home_url`.
std::string lost_page_html(const std::string& reason, const std::string& home_url);

class Application final : public Backend {
 public:
  // Call on the main thread after gtk_init. Initialises the plugins in registration order;
  // throws std::runtime_error when that or the web context fails.
  Application(Builder builder, Context context, Options options);
  ~Application() override;

  // Runs setup, then the event loop until exit; returns the exit code.
  int run(RunEventHandler handler);
  AppHandle& handle() { return runtime_->app(); }
  Runtime& runtime() { return *runtime_; }

  // Platform integrations hand files and URLs in here (main thread).
  void deliver_opened_urls(std::vector<std::string> urls);
  void deliver_drop(const std::string& window_label, std::vector<std::string> paths);

  // Backend
  void post_to_main(std::function<void()> task) override;
  bool on_main_thread() const override;
  void deliver_event(const std::string& window_label, const std::string& message_json) override;
  std::vector<std::string> window_labels() const override;
  bool set_window_title(const std::string& window_label, const std::string& title) override;
  void show_message(const std::optional<std::string>& parent_label, const MessageDialog& dialog,
                    std::function<void()> dismissed) override;
  bool create_window(const WindowSpec& spec, std::string& error) override;
  bool close_window(const std::string& window_label) override;
  bool focus_window(const std::string& window_label) override;
  std::optional<bool> window_focused(const std::string& window_label) const override;
  std::optional<std::string> window_url(const std::string& window_label) const override;
  bool destroy_window(const std::string& window_label) override;
  std::optional<WindowGeometry> window_geometry(const std::string& window_label) const override;
  void apply_window_geometry(const std::string& window_label, const WindowGeometry& geometry) override;
  void* native_webview(const std::string& window_label) const override;
  void request_exit(int code) override;

  struct Window;  // one GTK window with its web view

 private:
  friend struct Callbacks;
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_ipc_request(WebKitURISchemeRequest* request, const std::string& path);
  void window_destroyed(Window* window);
  void page_lost(const std::string& label, PageLoss loss);
  void emit_run_event(const RunEvent& event);
  void quit(int code);
  Window* find(const std::string& label) const;

  Options options_;
  std::unique_ptr<Runtime> runtime_;
  WebKitWebContext* web_context_ = nullptr;
  std::thread::id main_thread_;
  RunEventHandler handler_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::string init_script_;
  int exit_code_ = 0;
  bool quitting_ = false;

  // The main-thread queue. Tasks always run later from the loop, in posting order; once the
  // loop has ended it is closed and tasks are dropped unrun, so a worker waiting on one gets
  // a broken promise instead of waiting for ever.
  std::mutex main_queue_mutex_;
  std::deque<std::function<void()>> main_queue_;
  bool main_queue_closed_ = false;
  bool main_queue_wake_pending_ = false;
  void run_main_queue();
  void close_main_queue();
  // Message boxes on screen: closed (and their callbacks run) when the application ends.
  std::vector<void*> open_dialogs_;

  // Byte replies waiting for the page to fetch them through the velun:// scheme (small ones,
  // or all when the loopback server cannot start): token -> (window label, bytes).
  std::mutex pending_mutex_;
  std::map<std::string, std::pair<std::string, std::shared_ptr<const Bytes>>> pending_bytes_;
  // Large byte replies and bodies go over loopback HTTP (started on first use).
  std::unique_ptr<ByteServer> byte_server_;
  // Where the page fetches a byte reply: a loopback URL, or the velun:// path.
  std::string byte_reply_url(const std::string& window_label, std::shared_ptr<const Bytes> bytes);
};

// The script injected into every page: window.__VELUN__.core.invoke, .event.listen/unlisten.
extern const char* const kBridgeScript;

}  // namespace velun::gtk
