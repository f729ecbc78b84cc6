// Access control of the framework's own commands ("plugin:<plugin>|<command>"): which
// windows may call which command, and under which scope. The application hands a table to
// the framework once; `make_access_check` turns it into the gate of the command channel.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velun/core/app.hpp"
#include "velun/core/scope.hpp"

namespace velun::acl {

struct Entry {
  // Local: pages served from the application's own assets. Otherwise a remote URL pattern.
  std::optional<std::string> remote_url;
  std::vector<std::string> windows;   // glob patterns on the calling window's label
  std::vector<std::string> webviews;  // glob patterns on the calling web view's label
  std::optional<std::uint64_t> scope_id;
};

struct Table {
  std::map<std::string, std::vector<Entry>> granted;  // command key -> entries
  std::map<std::string, std::vector<Entry>> denied;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, CommandScope> global_scopes;  // plugin name -> scope
};

struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local = true;     // the page comes from the application's own assets
  std::string page_url;  // for remote entries
};

struct Decision {
  std::optional<std::string> refusal;  // "Command {cmd} not allowed by ACL"
  CommandScope scope;                  // granted: union of the entries' scopes and the global scope
  bool allowed() const { return !refusal; }
};

// The plugin part of a command key ("fs" of "plugin:fs|read_file"); empty for other names.
std::string plugin_of(const std::string& command);

Decision check(const Table& table, const std::string& command, const Caller& caller);

// The gate for `Context::access`: attaches the scope to granted invocations. `is_local`
// tells whether a page URL is one of the application's own.
AccessCheck make_access_check(Table table, std::function<bool(const std::string& page_url)> is_local);

}  // namespace velun::acl
