// What a command answers: a JSON value, a raw byte body, or one error message.
#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "velun/core/json.hpp"

namespace velun {

class Reply {
 public:
  enum class Kind { Value, Bytes, Error };

  // Anything that converts to JSON converts to a successful reply, so a command may
  // `return "text";`, `return 42;`, `return nullptr;` or `return json{...};`.
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Reply> && std::is_constructible_v<json, T &&>)
  Reply(T&& value) : kind_(Kind::Value), value_(std::forward<T>(value)) {}  // NOLINT(implicit)
  static Reply ok(json value = nullptr) { return Reply(std::move(value)); }
  static Reply error(std::string message) {
    Reply r;
    r.kind_ = Kind::Error;
    r.message_ = std::move(message);
    return r;
  }
  static Reply bytes(Bytes data) {
    Reply r;
    r.kind_ = Kind::Bytes;
    r.bytes_ = std::make_shared<Bytes>(std::move(data));
    return r;
  }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  bool is_bytes() const { return kind_ == Kind::Bytes; }
  const json& value() const { return value_; }
  const std::string& message() const { return message_; }
  // Shared so a large body can be handed on without copying.
  const std::shared_ptr<Bytes>& data() const { return bytes_; }

 private:
  Reply() = default;
  Kind kind_ = Kind::Value;
  json value_;
  std::string message_;
  std::shared_ptr<Bytes> bytes_;
};

}  // namespace velun
