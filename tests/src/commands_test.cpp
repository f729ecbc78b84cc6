/*
 * Registers the application's commands on a runtime with a fake backend and checks which names it
 * answers: the log command returns the same lines as get_logs(), while unregistered names and near
 * misses are refused.
 */
#include <gtest/gtest.h>

#include "src/lib/commands.hpp"
#include "src/utils/logging.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin {
namespace {
using velun::testing::call;

TEST(Commands, LogsCommandAnswersTheRingAndUnbuiltCommandsAreNotFound) {
  velun::testing::FakeBackend backend;
  velun::Builder builder;
  builder.commands(register_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), backend);

  ::testing::internal::CaptureStdout();
  add_log("🚀 hello");
  ::testing::internal::GetCapturedStdout();
  auto reply = call(rt, backend, "get_velun_logs", {{"ignored", 1}});
  ASSERT_FALSE(reply.is_error());
  ASSERT_TRUE(reply.value().is_array());
  EXPECT_EQ(reply.value(), velun::json(get_logs()));

  // Names match exactly: a capital first letter or a trailing space already makes another command.
  for (std::string name : {"start_backend", "get_backend_port", "Get_velun_logs", "get_velun_logs "})
    EXPECT_EQ(call(rt, backend, name).message(), "Command " + name + " not found");
}

}  // namespace
}  // namespace ludrin
