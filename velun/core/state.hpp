// Managed state: one shared value per type, registered before the application is built.
#pragma once
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace velun {

class StateRegistry {
 public:
  // Registers a value of type T; a second registration of the same type keeps the first.
  template <class T, class... A>
  T& manage(A&&... args) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::forward<A>(args)...);
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The state must have been managed; asking for an unknown type is a programming error.
  template <class T>
  T& get() const {
    if (T* p = try_get<T>()) return *p;
    throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velun
