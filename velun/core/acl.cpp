/*
 * Decides whether a caller may run a command and which scope the call gets. The path runs from the
 * gate built by `make_access_check` through `check`, which looks up the command's denied entries
 * before its granted ones and lets `entry_matches` compare each with the caller. A grant gathers
 * the scopes of the matching entries and of the plugin; a refusal carries an empty scope.
 */
#include "velun/core/acl.hpp"

#include <algorithm>

#include "velun/core/url.hpp"

namespace velun::acl {
namespace {

// An empty label matches nothing, not even the pattern "*".
bool any_glob(const std::vector<std::string>& patterns, const std::string& label) {
  return !label.empty() &&
         std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return glob_match(p, label); });
}

bool entry_matches(const Entry& entry, const Caller& caller) {
  // The two kinds of entry never overlap: one with a remote URL applies only to pages that are not
  // local, one without only to local pages.
  const bool context_ok =
      entry.remote_url ? (!caller.local && url_pattern_match(*entry.remote_url, caller.page_url)) : caller.local;
  if (!context_ok) return false;
  return any_glob(entry.windows, caller.window_label) || any_glob(entry.webviews, caller.webview_label);
}

void append(CommandScope& into, const CommandScope& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

// For "plugin:fs|read_file" the prefix is 7 long and the bar is at 9, so the answer is the 2
// characters "fs". Without a bar the answer is empty.
std::string plugin_of(const std::string& command) {
  static const std::string prefix = "plugin:";
  if (command.rfind(prefix, 0) != 0) return {};
  auto bar = command.find('|', prefix.size());
  return bar == std::string::npos ? std::string{} : command.substr(prefix.size(), bar - prefix.size());
}

Decision check(const Table& table, const std::string& command, const Caller& caller) {
  Decision refused{"Command " + command + " not allowed by ACL", {}};
  // One matching denial refuses the call, whatever grants exist.
  if (auto denied = table.denied.find(command); denied != table.denied.end())
    for (const auto& entry : denied->second)
      if (entry_matches(entry, caller)) return refused;
  auto granted = table.granted.find(command);
  if (granted == table.granted.end()) return refused;

  std::vector<const Entry*> kept;
  for (const auto& entry : granted->second)
    if (entry_matches(entry, caller)) kept.push_back(&entry);
  if (kept.empty()) return refused;

  Decision decision;
  std::vector<std::uint64_t> seen;
  for (const auto* entry : kept) {
    // Entries may share a scope id; each id is appended once, so two entries with id 7 do not
    // double its lists.
    if (!entry->scope_id || std::find(seen.begin(), seen.end(), *entry->scope_id) != seen.end()) continue;
    seen.push_back(*entry->scope_id);
    if (auto s = table.command_scopes.find(*entry->scope_id); s != table.command_scopes.end())
      append(decision.scope, s->second);
  }
  if (auto g = table.global_scopes.find(plugin_of(command)); g != table.global_scopes.end())
    append(decision.scope, g->second);
  return decision;
}

AccessCheck make_access_check(Table table, std::function<bool(const std::string&)> is_local) {
  // Copies of the gate share this one constant table instead of copying its maps.
  auto shared = std::make_shared<const Table>(std::move(table));
  return [shared, is_local = std::move(is_local)](Invocation& inv) -> std::optional<std::string> {
    // One web view per window: the web view carries the window's label.
    Caller caller{inv.window_label, inv.window_label, is_local ? is_local(inv.page_url) : true, inv.page_url};
    auto decision = check(*shared, inv.command, caller);
    if (!decision.allowed()) return decision.refusal;
    inv.scope = std::move(decision.scope);
    return std::nullopt;
  };
}

}  // namespace velun::acl
