/*
 * Checks how command arguments are read from a JSON object into C++ types, and the exact text of
 * the errors when that fails. One test runs a table of bad inputs through error_of(), which turns
 * the thrown ArgumentError into a string to compare; the other reads valid, null and absent values
 * from a single object.
 */
#include <gtest/gtest.h>

#include "velun/core/args.hpp"

namespace velun {
namespace {

// Only ArgumentError is caught; another exception type escapes and fails the test. The fallback
// text matches no expected message, so a read that wrongly succeeds fails the comparison too.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(Args, RequiredArgumentErrorsNameKeyCommandAndReason) {
  struct Case {
    json args;
    std::function<void(const Args&)> read;
    std::string expected;
  };
  // Keys must match exactly, so file_ids does not satisfy fileIds, and null counts as missing for
  // a required key. A number outside 0 to 65535 is an invalid value for u16, not an invalid type.
  // A bad list element is reported by its own value, and an optional argument still rejects a
  // wrong type.
  const std::vector<Case> cases = {
      {json{{"file_ids", json::array()}}, [](const Args& a) { a.get<std::vector<std::string>>("fileIds"); },
       "invalid args `fileIds` for command `cmd`: command cmd missing required key fileIds"},
      {json{{"path", nullptr}}, [](const Args& a) { a.get<std::string>("path"); },
       "invalid args `path` for command `cmd`: command cmd missing required key path"},
      {json{{"path", 5}}, [](const Args& a) { a.get<std::string>("path"); },
       "invalid args `path` for command `cmd`: invalid type: integer `5`, expected a string"},
      {json{{"flag", "yes"}}, [](const Args& a) { a.get<bool>("flag"); },
       "invalid args `flag` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {json{{"port", 70000}}, [](const Args& a) { a.get<std::uint16_t>("port"); },
       "invalid args `port` for command `cmd`: invalid value: integer `70000`, expected u16"},
      {json{{"port", -1}}, [](const Args& a) { a.get<std::uint16_t>("port"); },
       "invalid args `port` for command `cmd`: invalid value: integer `-1`, expected u16"},
      {json{{"paths", {"a", 1}}}, [](const Args& a) { a.get<std::vector<std::string>>("paths"); },
       "invalid args `paths` for command `cmd`: invalid type: integer `1`, expected a string"},
      {json{{"paths", "a"}}, [](const Args& a) { a.get<std::vector<std::string>>("paths"); },
       "invalid args `paths` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {json{{"title", json::object()}}, [](const Args& a) { a.optional<std::string>("title"); },
       "invalid args `title` for command `cmd`: invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    Args args("cmd", c.args);
    EXPECT_EQ(error_of([&] { c.read(args); }), c.expected) << c.args.dump();
  }
}

TEST(Args, ReadsTypedValuesAndOptionalOnes) {
  json obj = {{"path", "/x"}, {"n", 7}, {"ok", true}, {"list", {"a", "b"}}, {"none", nullptr}, {"extra", 1}};
  Args args("cmd", obj);
  EXPECT_EQ(args.get<std::string>("path"), "/x");
  EXPECT_EQ(args.get<std::uint16_t>("n"), 7);
  EXPECT_TRUE(args.get<bool>("ok"));
  EXPECT_EQ(args.get<std::vector<std::string>>("list"), (std::vector<std::string>{"a", "b"}));
  // For an optional argument, null and an absent key give the same empty result.
  EXPECT_EQ(args.optional<std::string>("none"), std::nullopt);
  EXPECT_EQ(args.optional<std::string>("missing"), std::nullopt);
  EXPECT_EQ(args.optional<std::string>("path"), "/x");
  EXPECT_EQ(args.get<json>("list").size(), 2u);
}

}  // namespace
}  // namespace velun
