/*
 * Builds the application from its parts and carries each command call from the page to its handler
 * and back. Calls pass through `invoke`, which applies its checks in a fixed order and then runs
 * the handler on the calling thread, a thread of its own or the worker pool. Events go the other
 * way: the hub picks the target windows on the emitting thread, and delivery is posted to the main
 * thread. Plugins are called in registration order throughout.
 */
#include "velun/core/app.hpp"

#include <exception>
#include <stdexcept>

#include "velun/core/url.hpp"

namespace velun {
namespace {

// Runs a body, turning argument errors and stray exceptions into error replies:
// nothing is thrown across the command boundary.
Reply run_body(const CommandHandler& handler, AppHandle& app, Invocation& invocation) {
  // The context is built inside the try block too, so a failure there also becomes a reply.
  try {
    CommandContext ctx(app, invocation);
    return handler(ctx);
  } catch (const ArgumentError& e) {
    return Reply::error(e.what());
  } catch (const std::exception& e) {
    return Reply::error(e.what());
  } catch (...) {
    return Reply::error("command `" + invocation.command + "` failed");
  }
}

std::string event_message(const std::string& event, const json& payload) {
  // The `replace` handler swaps invalid UTF-8 for the replacement character; the default one would
  // throw out of `emit`.
  return json{{"event", event}, {"payload", payload}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

const json& AppHandle::plugin_config(const std::string& plugin) const {
  // The function returns a reference, so the null for a plugin without settings must outlive the
  // call.
  static const json empty = nullptr;
  auto it = context_.plugin_config.find(plugin);
  return it == context_.plugin_config.end() ? empty : *it;
}

void AppHandle::emit(const std::string& event, const json& payload) {
  // Serialised once and shared by the posted tasks. Targets are picked now but delivery comes
  // later, so a window that starts to listen in between does not get this event.
  auto message = std::make_shared<std::string>(event_message(event, payload));
  for (const auto& label : events_.targets(event, std::nullopt))
    backend_.post_to_main([this, label, message] { backend_.deliver_event(label, *message); });
}

void AppHandle::emit_to(const std::string& label, const std::string& event, const json& payload) {
  auto message = std::make_shared<std::string>(event_message(event, payload));
  // Passing the label narrows the targets; the hub still decides, so this may post nothing.
  for (const auto& target : events_.targets(event, label))
    backend_.post_to_main([this, target, message] { backend_.deliver_event(target, *message); });
}

Runtime::Runtime(Builder builder, Context context, Backend& backend, std::size_t workers)
    : context_(std::move(context)),
      backend_(backend),
      states_(std::move(builder.states_)),
      plugins_(std::move(builder.plugins_)),
      setup_(std::move(builder.setup_)),
      pool_(std::make_unique<ThreadPool>(workers)) {
  // The handle keeps references to these members, so it is made only after the state registry and
  // the pool exist. Plugins receive it just below.
  app_ = std::make_unique<AppHandle>(backend_, *states_, events_, *pool_, context_);
  register_builtin_commands();
  for (auto& plugin : plugins_) {
    // `initialize` comes before `register_commands`, so state a plugin manages there exists by the
    // time its commands are registered. The rethrown error names the plugin that failed.
    try {
      plugin->initialize(*app_, app_->plugin_config(plugin->name()));
      PluginCommands registrar(commands_, plugin->name());
      plugin->register_commands(registrar);
    } catch (const std::exception& e) {
      throw std::runtime_error("plugin " + plugin->name() + " failed to initialize: " + e.what());
    }
  }
  // The application's own commands are registered last, after the built-in ones and those of the
  // plugins.
  for (auto& registration : builder.command_registrations_) registration(commands_);
}

Runtime::~Runtime() {
  std::vector<std::thread> own;
  {
    // The list is swapped out under the lock and joined without it, so the mutex is not held while
    // waiting. The wait lasts until every such command body has returned.
    std::lock_guard lock(own_mutex_);
    own.swap(own_threads_);
  }
  for (auto& t : own) t.join();
  pool_.reset();  // no worker may outlive the registries it uses
}

void Runtime::invoke(Invocation inv, Resolver resolve) {
  const std::string name = inv.command;
  // Origin comes first and applies to all commands, built-in and application ones included. A page
  // URL that does not parse is reported as origin "null".
  if (!origin_allowed(inv.page_url, context_.allowed_origins)) {
    auto url = parse_url(inv.page_url);
    resolve(Reply::error("Command " + name + " not allowed from origin " + (url ? url->origin() : "null")));
    return;
  }
  // Only names that start with "plugin:" go through the gate. It gets the invocation by reference
  // because it may attach the scope that the handler later reads.
  if (name.rfind("plugin:", 0) == 0 && context_.access) {
    if (auto refusal = context_.access(inv)) {
      resolve(Reply::error(*refusal));
      return;
    }
  }
  const auto* entry = commands_.find(name);
  if (entry == nullptr) {
    resolve(Reply::error("Command " + name + " not found"));
    return;
  }
  // A body of exactly the limit passes: with a limit of 10 bytes, 10 are accepted and 11 refused.
  // Commands without a limit take any size.
  if (inv.has_body && entry->body_limit && inv.body.size() > entry->body_limit->bytes) {
    resolve(Reply::error(entry->body_limit->refusal));
    return;
  }
  if (entry->mode == CommandMode::Sync) {
    resolve(run_body(entry->handler, *app_, inv));
    return;
  }
  // Both remaining modes may run the handler after this call has returned, so the invocation moves
  // to the heap and the job shares its ownership. `inv` must not be used from here on.
  auto shared = std::make_shared<Invocation>(std::move(inv));
  if (entry->mode == CommandMode::Own) {
    std::lock_guard lock(own_mutex_);
    // The handler is copied into the thread, so the job does not depend on `entry`. The thread
    // object stays in the list until the destructor joins it.
    own_threads_.emplace_back([this, handler = entry->handler, shared, resolve = std::move(resolve)] {
      resolve(run_body(handler, *app_, *shared));
    });
    return;
  }
  pool_->submit([this, handler = entry->handler, shared, resolve = std::move(resolve)] {
    resolve(run_body(handler, *app_, *shared));
  });
}

std::string Runtime::init_script() const {
  std::string script;
  for (const auto& plugin : plugins_) {
    auto s = plugin->init_script();
    // The newline keeps a script that ends in a `//` comment from swallowing the start of the next
    // one.
    if (!s.empty()) script += s + "\n";
  }
  return script;
}

bool Runtime::allow_navigation(const std::string& label, const std::string& url) {
  // The first plugin that answers false cancels the navigation, and later plugins are not asked.
  for (auto& plugin : plugins_)
    if (!plugin->on_navigation(label, url)) return false;
  return true;
}

void Runtime::webview_ready(const std::string& label) {
  for (auto& plugin : plugins_) plugin->on_webview_ready(label);
}

// No value means success, also when there is no hook. An exception's text is answered like an
// error the hook returned itself.
std::optional<std::string> Runtime::run_setup() {
  if (!setup_) return std::nullopt;
  try {
    return setup_(*app_);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

void Runtime::run_event(const RunEvent& event, const RunEventHandler& handler) {
  // The hub forgets the window before any hook runs, so hooks already see the hub without it.
  if (event.kind == RunEvent::Kind::WindowDestroyed) events_.forget_window(event.window_label);
  // An exit request reaches the application first (it stops what it started), then the
  // plugins' exit hooks; every other event goes to the plugins first.
  if (event.kind == RunEvent::Kind::ExitRequested && handler) handler(*app_, event);
  // Each plugin gets the event even when an earlier handler has called `prevent`.
  for (auto& plugin : plugins_) plugin->on_run_event(*app_, event);
  if (event.kind != RunEvent::Kind::ExitRequested && handler) handler(*app_, event);
}

// The framework's own modules, reached as "plugin:app|...", "plugin:event|..." and "plugin:window|...".
void Runtime::register_builtin_commands() {
  PluginCommands app(commands_, "app");
  app.sync("name", [](CommandContext& c) -> Reply { return c.app().info().name; });
  app.sync("version", [](CommandContext& c) -> Reply { return c.app().info().version; });
  app.sync("identifier", [](CommandContext& c) -> Reply { return c.app().info().identifier; });

  PluginCommands event(commands_, "event");
  // Shared by the four event commands. The throw ends the handler before the hub is touched, and
  // `run_body` turns it into the error reply.
  auto checked_name = [](CommandContext& c) {
    auto name = c.arg<std::string>("event");
    if (!EventHub::valid_name(name))
      throw ArgumentError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    return name;
  };
  event.sync("listen", [checked_name](CommandContext& c) -> Reply {
    auto name = checked_name(c);
    auto handler = c.arg<std::int64_t>("handler");
    c.app().events().listen(c.window_label(), name, handler);
    // The handler number doubles as the event id: listening with handler 7 answers 7, and
    // `unlisten` takes 7 as `eventId`.
    return handler;
  });
  event.sync("unlisten", [checked_name](CommandContext& c) -> Reply {
    auto name = checked_name(c);
    c.app().events().unlisten(c.window_label(), name, c.arg<std::int64_t>("eventId"));
    return nullptr;
  });
  event.sync("emit", [checked_name](CommandContext& c) -> Reply {
    // A missing payload is sent as JSON null.
    c.app().emit(checked_name(c), c.optional_arg<json>("payload").value_or(nullptr));
    return nullptr;
  });
  event.sync("emit_to", [checked_name](CommandContext& c) -> Reply {
    auto name = checked_name(c);
    c.app().emit_to(c.arg<std::string>("target"), name, c.optional_arg<json>("payload").value_or(nullptr));
    return nullptr;
  });

  PluginCommands window(commands_, "window");
  window.sync("set_title", [](CommandContext& c) -> Reply {
    // Without a label the command acts on the window that called it.
    auto label = c.optional_arg<std::string>("label").value_or(c.window_label());
    if (!c.app().backend().set_window_title(label, c.arg<std::string>("value")))
      return Reply::error("window not found");
    return nullptr;
  });
}

}  // namespace velun
