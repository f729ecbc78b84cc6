// What the core needs from the windowing backend. The GTK/WebKit backend implements it;
// unit tests use a fake. Every method may be called from any thread unless noted.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velun {

struct MessageDialog {
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning" or "error"
  std::optional<std::string> ok_label;
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // e.g. "velun://localhost/index.html"
  int width = 800;
  int height = 600;
  bool visible = true;
  bool file_drop = true;  // false: drops reach the page instead of a DragDrop run event
  int min_width = 0;      // minimum inner size; 0: none
  int min_height = 0;
  bool resizable = true;
  // A script of the caller's run at the start of the window's first page only (main frame, after the bridge); a
  // later load or reload of the window runs without it. Empty: none.
  std::string first_page_script{};
};

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximized = false, visible = true, fullscreen = false;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The main-thread queue: runs `task` on the main thread soon, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Main thread only: delivers one event message (a JSON text) to the page of a window.
  virtual void deliver_event(const std::string& window_label, const std::string& message_json) = 0;
  // Main thread only.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool set_window_title(const std::string& window_label, const std::string& title) = 0;
  // Main thread only: shows a message box and returns at once, without a loop of its own (the
  // event loop goes on: windows, signals and exit requests are handled while it shows).
  // `dismissed` runs on the main thread once, when the user closes it or the application
  // ends first.
  virtual void show_message(const std::optional<std::string>& parent_label, const MessageDialog& dialog,
                            std::function<void()> dismissed = {}) = 0;

  // Main thread only. Creating a window whose label exists fails.
  virtual bool create_window(const WindowSpec& spec, std::string& error) = 0;
  virtual bool close_window(const std::string& window_label) = 0;   // as if the user closed it
  virtual bool focus_window(const std::string& window_label) = 0;   // show, unminimize, raise
  // Main thread only: whether the window has the input focus; nothing when it cannot say.
  virtual std::optional<bool> window_focused(const std::string& /*window_label*/) const { return std::nullopt; }
  // Main thread only: the URL of the page a window shows; nothing when it cannot be read.
  virtual std::optional<std::string> window_url(const std::string& /*window_label*/) const { return std::nullopt; }
  // Main thread only: destroys a window at once, without a close request.
  virtual bool destroy_window(const std::string& /*window_label*/) { return false; }
  virtual std::optional<WindowGeometry> window_geometry(const std::string& window_label) const = 0;
  virtual void apply_window_geometry(const std::string& window_label, const WindowGeometry& geometry) = 0;
  // The native web view object (WebKitWebView*) for platform work; nullptr when unknown.
  virtual void* native_webview(const std::string& window_label) const = 0;

  // Ends the event loop; the process exits with `code`.
  virtual void request_exit(int code) = 0;
};

}  // namespace velun
