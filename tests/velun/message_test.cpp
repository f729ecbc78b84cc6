/*
 * Tests the path of a command message from raw text to checked fields. Text is first parsed under
 * a nesting limit, then the fields and the key are checked, and the result is either a filled
 * message or a string naming the fault. Callers therefore look at which alternative they got
 * before reading it.
 */
#include <gtest/gtest.h>

#include <string>

#include "velun/core/message.hpp"

namespace velun {
namespace {

// Wraps a 1 in the given number of brackets: depth 3 gives [[[1]]]. Other opening and closing
// strings can be passed for other shapes.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]") {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += open;
  out += "1";
  for (std::size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(JsonDepth, DeepValuesAreRefusedBeforeParsingAndStringsDoNotCount) {
  // The limit itself is still accepted; one level more is refused.
  EXPECT_TRUE(parse_json_limited(nested(kMaxJsonDepth)).has_value());
  EXPECT_FALSE(parse_json_limited(nested(kMaxJsonDepth + 1)).has_value());
  EXPECT_FALSE(parse_json_limited(nested(60000)).has_value());  // used to exhaust the stack
  // Brackets inside strings (escaped quotes too) are text, not nesting.
  const std::string in_string = "{\"a\":\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
  auto value = parse_json_limited(in_string);
  ASSERT_TRUE(value.has_value());
  // 1000 square brackets, one quote and 1000 braces make 2001, as the escaped quote decodes to a
  // single character.
  EXPECT_EQ((*value)["a"].get<std::string>().size(), 2001u);
  EXPECT_FALSE(parse_json_limited("{\"a\":").has_value());
  EXPECT_FALSE(parse_json_limited("").has_value());
}

TEST(CommandMessage, EveryFieldIsTypeCheckedAndTheKeyIsRequired) {
  const std::string key = "k3y";
  // The unknown field "extra" is ignored, and a missing "upload" reads as false.
  auto ok = read_command_message(R"({"cmd":"get_app_version","args":{"a":1},"key":"k3y","extra":5})", key);
  ASSERT_TRUE(std::holds_alternative<CommandMessage>(ok));
  EXPECT_EQ(std::get<CommandMessage>(ok).cmd, "get_app_version");
  EXPECT_EQ(std::get<CommandMessage>(ok).args, json({{"a", 1}}));
  EXPECT_FALSE(std::get<CommandMessage>(ok).upload);
  auto upload = read_command_message(R"({"cmd":"x","upload":true,"args":null,"key":"k3y"})", key);
  ASSERT_TRUE(std::holds_alternative<CommandMessage>(upload));
  EXPECT_TRUE(std::get<CommandMessage>(upload).upload);
  // A null "args" becomes an empty object, so a command finds an object either way.
  EXPECT_EQ(std::get<CommandMessage>(upload).args, json::object());

  struct Case {
    std::string message;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"cmd":"x","upload":"yes","key":"k3y"})", "`upload` must be a boolean"},
           {R"({"cmd":"x","upload":null,"key":"k3y"})", "`upload` must be a boolean"},
           {R"({"cmd":"x","upload":1,"key":"k3y"})", "`upload` must be a boolean"},
           {R"({"cmd":5,"key":"k3y"})", "`cmd` must be a non-empty string"},
           {R"({"cmd":"","key":"k3y"})", "`cmd` must be a non-empty string"},
           {R"({"key":"k3y"})", "`cmd` must be a non-empty string"},
           {R"({"cmd":"x","args":[1],"key":"k3y"})", "`args` must be an object"},
           {R"({"cmd":"x","args":"a","key":"k3y"})", "`args` must be an object"},
           {R"({"cmd":"x"})", "not sent by the application's page"},
           {R"({"cmd":"x","key":"other"})", "not sent by the application's page"},
           {R"({"cmd":"x","key":7})", "not sent by the application's page"},
           {R"(["cmd"])", "not an object"},
           {"not json", "not JSON, or nested too deep"},
           {R"({"cmd":"x","key":"k3y","args":{"a":)" + nested(60000) + "}}", "not JSON, or nested too deep"},
       }) {
    auto read = read_command_message(c.message, key);
    // The deepest message is over 120000 characters long, so failure output is clipped to 80.
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.message.substr(0, 80);
    EXPECT_EQ(std::get<std::string>(read), "malformed command message: " + c.error) << c.message.substr(0, 80);
  }
  // No key configured: nothing passes.
  EXPECT_TRUE(std::holds_alternative<std::string>(read_command_message(R"({"cmd":"x","key":""})", "")));
}

}  // namespace
}  // namespace velun
