// Typed extraction of command arguments from the JSON argument object.
//
// A missing key or a value of the wrong type produces exactly
//   invalid args `{key}` for command `{name}`: {reason}
// and the command body does not run (the dispatcher catches ArgumentError).
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "velun/core/json.hpp"

namespace velun {

// Its text is used as the whole error reply, so whoever throws it must pass a complete message.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "integer `5`", "string \"x\"", "sequence", ... — how a reason names what it found.
std::string describe_json_value(const json& value);
std::string argument_error_text(std::string_view command, std::string_view key, std::string_view reason);

namespace detail {

std::string invalid_type(const json& found, std::string_view expected);

// Every `ArgConvert` keeps one contract: `from` answers the value, or nothing with `reason` filled
// in. `Args::convert` relies on this for its error text.
template <class T>
struct ArgConvert {
  // Any type nlohmann can convert (records with from_json, maps, ...).
  static std::optional<T> from(const json& v, std::string& reason) {
    try {
      return v.get<T>();
    } catch (const json::exception& e) {
      std::string what = e.what();
      // nlohmann texts start with a tag such as "[json.exception.type_error.302] "; cutting two
      // characters past the "]" leaves just the description.
      if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
      reason = what;
      return std::nullopt;
    }
  }
};

// Takes any value unchanged, so it never sets a reason.
template <>
struct ArgConvert<json> {
  static std::optional<json> from(const json& v, std::string&) { return v; }
};

// Nothing is coerced: the number 5 is refused, not turned into "5".
template <>
struct ArgConvert<std::string> {
  static std::optional<std::string> from(const json& v, std::string& reason) {
    if (v.is_string()) return v.get<std::string>();
    reason = invalid_type(v, "a string");
    return std::nullopt;
  }
};

// Only true and false pass; 1 gives "invalid type: integer `1`, expected a boolean".
template <>
struct ArgConvert<bool> {
  static std::optional<bool> from(const json& v, std::string& reason) {
    if (v.is_boolean()) return v.get<bool>();
    reason = invalid_type(v, "a boolean");
    return std::nullopt;
  }
};

// The name appears in error reasons only. An integral type that matches none of the tests is
// called "i64".
template <class T>
constexpr const char* integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

// `bool` is an integral type in C++, so it is excluded here and left to its own specialisation.
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct ArgConvert<T> {
  static std::optional<T> from(const json& v, std::string& reason) {
    // Must be tested first, because `is_number_integer` is also true for unsigned values. For u8,
    // 255 is returned, while 256 falls through to the "invalid value" reason below.
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
    } else if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      // For unsigned types the minimum is 0, so -1 fails here. Testing `n < 0` first keeps a
      // negative number from being cast to a huge unsigned one in the upper bound check.
      if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
          (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return static_cast<T>(n);
    } else {
      // Floating point numbers end here even when whole: 1.0 is a wrong type, not a wrong value.
      reason = invalid_type(v, integer_name<T>());
      return std::nullopt;
    }
    reason = "invalid value: " + describe_json_value(v) + ", expected " + integer_name<T>();
    return std::nullopt;
  }
};

template <>
struct ArgConvert<double> {
  static std::optional<double> from(const json& v, std::string& reason) {
    // Integers are accepted as well, so a page may send 2 for 2.0.
    if (v.is_number()) return v.get<double>();
    reason = invalid_type(v, "f64");
    return std::nullopt;
  }
};

// Converts item by item with the element's own converter, so nested vectors work too.
template <class E>
struct ArgConvert<std::vector<E>> {
  static std::optional<std::vector<E>> from(const json& v, std::string& reason) {
    if (!v.is_array()) {
      reason = invalid_type(v, "a sequence");
      return std::nullopt;
    }
    std::vector<E> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      // The first bad item fails the whole argument and its reason is passed on without the index:
      // [1, "x"] read as u8 values gives "invalid type: string "x", expected u8".
      auto e = ArgConvert<E>::from(item, reason);
      if (!e) return std::nullopt;
      out.push_back(std::move(*e));
    }
    return out;
  }
};

}  // namespace detail

// Reads typed arguments of one invocation by their (camelCase) keys.
class Args {
 public:
  // The command name is kept by value but the argument object only by reference, so the object
  // must outlive this reader.
  Args(std::string command, const json& object) : command_(std::move(command)), object_(object) {}

  // Required argument: throws ArgumentError when missing, null or of another type.
  template <class T>
  T get(std::string_view key) const {
    const json* v = find(key);
    // Null counts as missing, so even `get<json>` never returns null; use `optional` where null is
    // allowed.
    if (v == nullptr || v->is_null()) {
      throw ArgumentError(argument_error_text(command_, key,
                                              "command " + command_ + " missing required key " + std::string(key)));
    }
    return convert<T>(key, *v);
  }

  // Optional argument: a missing key or null gives std::nullopt; another type is an error.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    return convert<T>(key, *v);
  }

  const json& raw() const { return object_; }

 private:
  const json* find(std::string_view key) const {
    // Arguments that are not an object, such as an array, act as if every key were missing. The
    // returned pointer refers into the caller's object.
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(std::string(key));
    return it == object_.end() ? nullptr : &*it;
  }
  template <class T>
  T convert(std::string_view key, const json& v) const {
    std::string reason;
    auto out = detail::ArgConvert<T>::from(v, reason);
    // Adds the key and the command to the converter's bare reason.
    if (!out) throw ArgumentError(argument_error_text(command_, key, reason));
    return std::move(*out);
  }

  std::string command_;
  const json& object_;
};

}  // namespace velun
