// Who listens to which event in which window. Pages register through
// `plugin:event|listen`; the handler functions themselves stay in the page.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velun {

class EventHub {
 public:
  void listen(const std::string& window_label, const std::string& event, std::int64_t handler_id);
  void unlisten(const std::string& window_label, const std::string& event, std::int64_t handler_id);
  // Forgets a destroyed window's listeners.
  void forget_window(const std::string& window_label);
  // The windows that listen to `event`, limited to `only_label` when given.
  std::vector<std::string> targets(const std::string& event, const std::optional<std::string>& only_label) const;

  // Event names: letters, digits, '-', '/', ':' and '_' only.
  static bool valid_name(const std::string& event);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::set<std::int64_t>>> by_window_;  // label -> event -> ids
};

}  // namespace velun
