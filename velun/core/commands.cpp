/*
 * Keeps named commands in one map: a command is added once, may then be given a body limit, and is
 * looked up by exact name.
 */
#include "velun/core/commands.hpp"

#include <stdexcept>

namespace velun {

void CommandRegistry::add(std::string name, CommandMode mode, CommandHandler handler) {
  // try_emplace leaves the existing entry untouched on a duplicate, and it->first supplies the
  // name because the argument was handed over.
  auto [it, inserted] = entries_.try_emplace(std::move(name), Entry{mode, std::move(handler), std::nullopt});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

void CommandRegistry::limit_body(std::string_view name, BodyLimit limit) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw std::logic_error("no command to limit: " + std::string(name));
  it->second.body_limit = std::move(limit);
}

std::optional<BodyLimit> CommandRegistry::body_limit(std::string_view name) const {
  const auto* entry = find(name);
  return entry ? entry->body_limit : std::nullopt;
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace velun
