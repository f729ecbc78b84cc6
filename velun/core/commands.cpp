#include "velun/core/commands.hpp"

#include <stdexcept>

namespace velun {

void CommandRegistry::add(std::string name, CommandMode mode, CommandHandler handler) {
  auto [it, inserted] = entries_.try_emplace(std::move(name), Entry{mode, std::move(handler)});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const CommandRegistry::Entry* CommandRegistry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace velun
