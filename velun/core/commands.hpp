// Commands: the registry of named commands and the context a command body receives.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velun/core/args.hpp"
#include "velun/core/json.hpp"
#include "velun/core/reply.hpp"
#include "velun/core/scope.hpp"

namespace velun {

class AppHandle;

// The most bytes a command takes as its raw byte body, and what a caller sending more is told.
// The transports count while they receive and stop at the limit: such a body is never held.
struct BodyLimit {
  std::uint64_t bytes = 0;
  std::string refusal;
};

// One call from a page, as the command channel delivers it.
struct Invocation {
  std::string command;
  json args = json::object();
  Bytes body;                // the raw byte body, when the page sent bytes instead of JSON
  bool has_body = false;
  std::string window_label;  // the calling window (one web view per window: also the web view's label)
  std::string page_url;      // the calling page's URL, for the origin check
  // Set by the access gate for granted "plugin:" commands; none when no gate checked the call.
  std::optional<CommandScope> scope;
  // The command's body limit, set by the transport that receives the body.
  std::optional<BodyLimit> body_limit;
};

// Answers the caller exactly once. May be called from any thread.
using Resolver = std::function<void(Reply)>;

// What a command body gets: its arguments, the calling window and the application.
class CommandContext {
 public:
  CommandContext(AppHandle& app, Invocation& invocation) : app_(app), inv_(invocation), args_(inv_.command, inv_.args) {}

  const std::string& command() const { return inv_.command; }
  const std::string& window_label() const { return inv_.window_label; }
  AppHandle& app() const { return app_; }

  // Typed arguments; a missing or ill-typed one aborts the command with the argument error.
  template <class T>
  T arg(std::string_view key) const { return args_.get<T>(key); }
  template <class T>
  std::optional<T> optional_arg(std::string_view key) const { return args_.optional<T>(key); }
  const json& raw_args() const { return inv_.args; }
  // The scope the access gate granted; none when the call passed no gate.
  const std::optional<CommandScope>& scope() const { return inv_.scope; }

  // The raw byte body (empty when the call carried JSON).
  bool has_body() const { return inv_.has_body; }
  Bytes take_body() { return std::move(inv_.body); }

  // Managed state registered on the builder.
  template <class T>
  T& state() const;

 private:
  AppHandle& app_;
  Invocation& inv_;
  Args args_;
};

using CommandHandler = std::function<Reply(CommandContext&)>;

enum class CommandMode {
  Sync,   // answered on the main thread, before the dispatcher returns
  Async,  // run on the worker pool; answers when done
  Own,    // run on a thread of its own, for bodies that wait minutes on outside events
};

class CommandRegistry {
 public:
  struct Entry {
    CommandMode mode;
    CommandHandler handler;
    std::optional<BodyLimit> body_limit;
  };

  // Registering a name twice is a programming error (std::logic_error).
  void add(std::string name, CommandMode mode, CommandHandler handler);
  void sync(std::string name, CommandHandler handler) { add(std::move(name), CommandMode::Sync, std::move(handler)); }
  void async(std::string name, CommandHandler handler) { add(std::move(name), CommandMode::Async, std::move(handler)); }
  void own_thread(std::string name, CommandHandler handler) { add(std::move(name), CommandMode::Own, std::move(handler)); }

  // Bounds the raw byte body of the registered command `name` (std::logic_error when not registered).
  void limit_body(std::string_view name, BodyLimit limit);
  // The limit of `name`, when it has one.
  std::optional<BodyLimit> body_limit(std::string_view name) const;

  // Exact, case-sensitive whole-name match.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// Registers a plugin's commands under "plugin:<plugin>|<command>".
class PluginCommands {
 public:
  PluginCommands(CommandRegistry& registry, std::string plugin) : registry_(registry), prefix_("plugin:" + plugin + "|") {}
  void sync(const std::string& name, CommandHandler h) { registry_.sync(prefix_ + name, std::move(h)); }
  void async(const std::string& name, CommandHandler h) { registry_.async(prefix_ + name, std::move(h)); }

 private:
  CommandRegistry& registry_;
  std::string prefix_;
};

}  // namespace velun
