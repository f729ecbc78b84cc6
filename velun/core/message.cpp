/*
 * Screens raw text in stages: a linear scan bounds the nesting, the parser builds the value, and
 * read_command_message then checks the fields one by one. The key is compared before any other
 * field is looked at. The first failed check decides the error text, and no partly filled message
 * is returned.
 */
#include "velun/core/message.hpp"

namespace velun {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so a backslash followed by a quote does not end the string
      // and brackets after it stay uncounted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      // With max_depth 2, "[[1]]" passes, while "[[[" is refused at its third bracket.
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only above zero, so stray closers cannot wrap the unsigned count; the parser
      // rejects such text later.
      --depth;
    }
  }
  return true;
}

std::optional<json> parse_json_limited(std::string_view text, std::size_t max_depth) {
  if (!json_depth_within(text, max_depth)) return std::nullopt;
  // The last argument turns exceptions off; bad syntax yields a discarded value instead.
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::variant<CommandMessage, std::string> read_command_message(std::string_view text, std::string_view expected_key) {
  auto parsed = parse_json_limited(text);
  if (!parsed) return std::string("malformed command message: not JSON, or nested too deep");
  if (!parsed->is_object()) return std::string("malformed command message: not an object");
  const json& m = *parsed;
  auto key = m.find("key");
  // An empty expected_key refuses every message, as otherwise one with an empty key would match.
  if (key == m.end() || !key->is_string() || expected_key.empty() || key->get_ref<const std::string&>() != expected_key)
    return std::string("malformed command message: not sent by the application's page");
  CommandMessage out;
  auto cmd = m.find("cmd");
  if (cmd == m.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return std::string("malformed command message: `cmd` must be a non-empty string");
  out.cmd = cmd->get<std::string>();
  if (auto upload = m.find("upload"); upload != m.end()) {
    if (!upload->is_boolean()) return std::string("malformed command message: `upload` must be a boolean");
    out.upload = upload->get<bool>();
  }
  // A null `args` counts as absent and leaves the default empty object.
  if (auto args = m.find("args"); args != m.end() && !args->is_null()) {
    if (!args->is_object()) return std::string("malformed command message: `args` must be an object");
    out.args = *args;
  }
  return out;
}

}  // namespace velun
