/*
 * Turns connection modes and server settings into text or JSON and reads them back. Modes go
 * through a general reader that matches a list of names and answers an index, which is then cast
 * to the enum. The readers answer nothing on bad input and write the cause to reason if the caller
 * gave one; on success reason is left as it was.
 */
#include "src/state/connection_state.hpp"

namespace ludrin {

// The enum value is the index, so kConnectionModeNames must keep the order of the enum: SelfHosted
// is 1 and gives "selfhosted". The cast in read_connection_mode relies on the same order.
std::string_view json_name(ConnectionMode mode) { return kConnectionModeNames[static_cast<std::size_t>(mode)]; }

std::string_view display_name(ConnectionMode mode) {
  switch (mode) {
    case ConnectionMode::Saas: return "SaaS";
    case ConnectionMode::SelfHosted: return "SelfHosted";
    case ConnectionMode::Local: return "Local";
  }
  return "SaaS";
}

std::optional<std::size_t> read_named_variant(const json& value, const std::string_view* names, std::size_t count,
                                              std::string* reason) {
  std::string expected = "one of ";
  for (std::size_t i = 0; i < count; ++i) expected += (i ? ", `" : "`") + std::string(names[i]) + "`";
  auto fail = [&](std::string why) -> std::optional<std::size_t> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  auto index_of = [&](const std::string& s) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < count; ++i)
      if (s == names[i]) return i;
    return std::nullopt;
  };
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (auto i = index_of(s)) return i;
    return fail("unknown variant `" + s + "`, expected " + expected);
  }
  if (value.is_object()) {
    // The object form needs exactly one key: {"local": null} gives index 2, while {} fails as a
    // map with 0 keys.
    if (value.size() != 1) return fail("invalid type: map with " + std::to_string(value.size()) + " keys, expected " + expected);
    auto member = value.begin();
    auto i = index_of(member.key());
    if (!i) return fail("unknown variant `" + member.key() + "`, expected " + expected);
    // A known name that carries a value, such as {"local": 1}, is still refused.
    if (!member.value().is_null()) return fail(velun::detail::invalid_type(member.value(), "unit variant"));
    return i;
  }
  return fail(velun::detail::invalid_type(value, expected));
}

std::optional<ConnectionMode> read_connection_mode(const json& value, std::string* reason) {
  auto i = read_named_variant(value, kConnectionModeNames.data(), kConnectionModeNames.size(), reason);
  if (!i) return std::nullopt;
  return static_cast<ConnectionMode>(*i);
}

json to_json(const ServerConfig& config) { return json{{"url", config.url}}; }

std::optional<ServerConfig> read_server_config(const json& value, std::string* reason) {
  auto fail = [&](std::string why) -> std::optional<ServerConfig> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  if (value.is_object()) {
    auto it = value.find("url");
    if (it == value.end()) return fail("missing field `url`");
    if (!it->is_string()) return fail(velun::detail::invalid_type(*it, "a string"));
    return ServerConfig{it->get<std::string>()};
  }
  if (value.is_array()) {
    // The array form gives the field by position, so ["x"] reads as url "x" while [] fails with
    // invalid length 0.
    if (value.size() != 1) return fail("invalid length " + std::to_string(value.size()) + ", expected struct ServerConfig with 1 element");
    if (!value[0].is_string()) return fail(velun::detail::invalid_type(value[0], "a string"));
    return ServerConfig{value[0].get<std::string>()};
  }
  return fail(velun::detail::invalid_type(value, "struct ServerConfig"));
}

}  // namespace ludrin
