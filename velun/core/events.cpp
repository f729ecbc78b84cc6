/*
 * Keeps a registry from window label to event name to handler ids, from which a sender learns
 * which windows to reach. Each method that touches the map holds the mutex for its whole run. The
 * labels targets returns are copies, so a window may be forgotten before the caller uses them.
 */
#include "velun/core/events.hpp"

#include <cctype>

namespace velun {

void EventHub::listen(const std::string& label, const std::string& event, std::int64_t id) {
  std::lock_guard lock(mutex_);
  by_window_[label][event].insert(id);
}

void EventHub::unlisten(const std::string& label, const std::string& event, std::int64_t id) {
  std::lock_guard lock(mutex_);
  auto w = by_window_.find(label);
  if (w == by_window_.end()) return;
  auto e = w->second.find(event);
  if (e == w->second.end()) return;
  e->second.erase(id);
  // Drops the empty id set, because targets tests only whether the event key exists, not whether
  // ids remain.
  if (e->second.empty()) w->second.erase(e);
}

void EventHub::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  by_window_.erase(label);
}

std::vector<std::string> EventHub::targets(const std::string& event, const std::optional<std::string>& only) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [label, events] : by_window_) {
    if (only && label != *only) continue;
    if (events.count(event)) out.push_back(label);
  }
  return out;
}

bool EventHub::valid_name(const std::string& event) {
  if (event.empty()) return false;
  for (unsigned char c : event)
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

}  // namespace velun
