/*
 * Words the error texts for command arguments: one function names the value found, the others put
 * that name or another reason into a full sentence.
 */
#include "velun/core/args.hpp"

namespace velun {

// Strings are dumped as JSON, so they appear quoted and escaped, while arrays and objects are
// named by kind only, which keeps large arguments out of the message.
std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Reached for nlohmann's binary and discarded values.
    default: return "value";
  }
}

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

namespace detail {
std::string invalid_type(const json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}
}  // namespace detail

}  // namespace velun
