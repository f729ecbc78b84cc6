// The application as commands, plugins and hooks see it, and the runtime that ties the
// registries, the worker pool and the backend together. Nothing here touches GTK.
#pragma once
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "velun/core/backend.hpp"
#include "velun/core/commands.hpp"
#include "velun/core/events.hpp"
#include "velun/core/json.hpp"
#include "velun/core/pool.hpp"
#include "velun/core/state.hpp"

namespace velun {

struct AppInfo {
  std::string name;         // product name, e.g. the window title the page sets
  std::string version;
  std::string identifier;   // reverse-DNS application identifier
  std::string package_name;
  std::string authors;
  std::string description;
};

// The `plugin:` gate: answers a refusal text, or nothing to let the call through. A gate
// may attach the scope the command runs under (`Invocation::scope`).
using AccessCheck = std::function<std::optional<std::string>(Invocation&)>;

// Everything built once before the application: configuration, access control, origins.
struct Context {
  AppInfo info;
  json plugin_config = json::object();        // plugin name -> its settings
  AccessCheck access;                         // empty: every plugin command is allowed
  std::vector<std::string> allowed_origins;   // pages that may use the command channel
};

struct RunEvent {
  enum class Kind { Ready, ExitRequested, WindowCloseRequested, WindowDestroyed, DragDrop, Opened };
  Kind kind = Kind::Ready;
  std::string window_label;        // window events and drops
  std::optional<int> exit_code;    // ExitRequested: the code asked for, none for "last window closed"
  std::vector<std::string> paths;  // DragDrop
  std::vector<std::string> urls;   // Opened
  // ExitRequested / WindowCloseRequested: a handler may keep the application or window open.
  mutable bool prevented = false;
  void prevent() const { prevented = true; }

  static RunEvent of(Kind kind, std::string window_label = {}) {
    RunEvent e;
    e.kind = kind;
    e.window_label = std::move(window_label);
    return e;
  }
};

class AppHandle {
 public:
  AppHandle(Backend& backend, StateRegistry& states, EventHub& events, ThreadPool& pool, const Context& context)
      : backend_(backend), states_(states), events_(events), pool_(pool), context_(context) {}

  const AppInfo& info() const { return context_.info; }
  const json& plugin_config(const std::string& plugin) const;

  // Events: to every window that listens, or to one window label.
  void emit(const std::string& event, const json& payload);
  void emit_to(const std::string& window_label, const std::string& event, const json& payload);

  // Runs `fn` on the main thread and returns its future. On the main thread it runs at once,
  // so waiting on the future there never deadlocks.
  template <class F>
  auto run_on_main(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    if (backend_.on_main_thread()) (*task)();
    else backend_.post_to_main([task] { (*task)(); });
    return future;
  }

  // Runs `fn` on the worker pool.
  void spawn(std::function<void()> fn) { pool_.submit(std::move(fn)); }

  template <class T>
  T& state() const { return states_.get<T>(); }
  template <class T>
  T* try_state() const { return states_.try_get<T>(); }
  // Plugins offer state to commands by managing it while they are initialised.
  template <class T, class... A>
  T& manage(A&&... args) const { return states_.manage<T>(std::forward<A>(args)...); }

  void exit(int code) { backend_.request_exit(code); }
  Backend& backend() const { return backend_; }
  EventHub& events() const { return events_; }

 private:
  Backend& backend_;
  StateRegistry& states_;
  EventHub& events_;
  ThreadPool& pool_;
  const Context& context_;
};

template <class T>
T& CommandContext::state() const { return app_.state<T>(); }

// A plugin: a name, settings, commands under "plugin:<name>|", and hooks.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Called once when the application is built, in registration order. Throwing fails the build.
  virtual void initialize(AppHandle& /*app*/, const json& /*settings*/) {}
  virtual void register_commands(PluginCommands& /*commands*/) {}
  // Script run in every page before its own scripts.
  virtual std::string init_script() const { return {}; }
  // Main thread. Answer false to cancel a navigation.
  virtual bool on_navigation(const std::string& /*window_label*/, const std::string& /*url*/) { return true; }
  virtual void on_webview_ready(const std::string& /*window_label*/) {}
  virtual void on_run_event(AppHandle& /*app*/, const RunEvent& /*event*/) {}
};

// A plugin known only by name; its behaviour arrives with later work.
class NamedPlugin : public Plugin {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

// Returns an error message to fail start-up.
using SetupHook = std::function<std::optional<std::string>(AppHandle&)>;
using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  template <class T, class... A>
  Builder& manage(A&&... args) {
    states_->manage<T>(std::forward<A>(args)...);
    return *this;
  }
  Builder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  // The application's own commands (not under the `plugin:` access control).
  Builder& commands(std::function<void(CommandRegistry&)> registration) {
    command_registrations_.push_back(std::move(registration));
    return *this;
  }

 private:
  friend class Runtime;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<StateRegistry> states_ = std::make_unique<StateRegistry>();
  SetupHook setup_;
  std::vector<std::function<void(CommandRegistry&)>> command_registrations_;
};

// The built application minus its windows: owns the registries and the pool, dispatches calls.
class Runtime {
 public:
  // Initialises the plugins in registration order; throws std::runtime_error when one fails.
  Runtime(Builder builder, Context context, Backend& backend, std::size_t workers = 0);
  ~Runtime();

  AppHandle& app() { return *app_; }
  const Context& context() const { return context_; }
  const CommandRegistry& commands() const { return commands_; }

  // Main thread. Answers through `resolve` exactly once (sync: before returning).
  void invoke(Invocation invocation, Resolver resolve);

  std::string init_script() const;
  bool allow_navigation(const std::string& window_label, const std::string& url);
  void webview_ready(const std::string& window_label);
  std::optional<std::string> run_setup();
  // Plugins see the event first, then the application's handler; an exit request goes the
  // other way round, so the plugins' exit hooks run after the application's clean-up.
  void run_event(const RunEvent& event, const RunEventHandler& handler);

 private:
  void register_builtin_commands();

  Context context_;
  Backend& backend_;
  std::unique_ptr<StateRegistry> states_;
  EventHub events_;
  CommandRegistry commands_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  std::unique_ptr<ThreadPool> pool_;
  std::unique_ptr<AppHandle> app_;
  // Threads of `CommandMode::Own` commands; joined when the runtime goes.
  std::mutex own_mutex_;
  std::vector<std::thread> own_threads_;
};

}  // namespace velun
