/*
 * Checks the list of opened files in three ways: through the plain functions with one log line
 * expected per operation, through the JSON commands of a runtime on a fake backend, and with
 * threads that add and pop at the same time. The list belongs to the process and not to a runtime,
 * so every test clears it before its first own step. Without that, paths left by an earlier test
 * would turn up in the answers.
 */
#include "src/commands/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "src/lib/commands.hpp"
#include "tests/src/commands/quiet_home.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin {
namespace {
using testing::LogCapture;
using Paths = std::vector<std::string>;

// Registered before the tests run, so HOME already points at the throw-away folder when they write
// their first log line. Googletest takes ownership of the object.
[[maybe_unused]] auto* const kHome = ::testing::AddGlobalTestEnvironment(new testing::QuietHome);

// One step on the list and what it must answer and log.
struct Step {
  std::string op;  // "add <path>", "get", "pop", "clear"
  Paths result;
  std::string log;
};

TEST(OpenedFiles, KeepsOrderAndDuplicatesAndLogsEveryOperation) {
  clear_opened_files();
  const std::vector<Step> steps = {
      {"pop", {}, "📂 Returning and clearing 0 opened file(s)"},
      {"clear", {}, "📂 Cleared opened files"},
      {"add /docs/a.pdf", {}, "📂 File stored for later retrieval: /docs/a.pdf"},
      {"add  ./odd name.PDF ", {}, "📂 File stored for later retrieval:  ./odd name.PDF "},
      {"add /docs/a.pdf", {}, "📂 File stored for later retrieval: /docs/a.pdf"},
      {"get", {"/docs/a.pdf", " ./odd name.PDF ", "/docs/a.pdf"}, "📂 Returning 3 opened file(s)"},
      {"pop", {"/docs/a.pdf", " ./odd name.PDF ", "/docs/a.pdf"}, "📂 Returning and clearing 3 opened file(s)"},
      {"get", {}, "📂 Returning 0 opened file(s)"},
      {"add /missing/b.pdf", {}, "📂 File stored for later retrieval: /missing/b.pdf"},
      {"clear", {}, "📂 Cleared opened files"},
      {"pop", {}, "📂 Returning and clearing 0 opened file(s)"},
  };
  for (const auto& step : steps) {
    LogCapture log;
    Paths got;
    // Everything after the first four characters is the path, outer spaces included: "add  ./odd
    // name.PDF " stores " ./odd name.PDF ", so the later steps would notice any trimming.
    if (step.op.rfind("add ", 0) == 0) add_opened_file(step.op.substr(4));
    else if (step.op == "get") got = get_opened_files();
    else if (step.op == "pop") got = pop_opened_files();
    else clear_opened_files();
    EXPECT_EQ(got, step.result) << step.op;
    EXPECT_EQ(log.lines(), Paths{step.log}) << step.op;
  }
}

TEST(OpenedFiles, CommandsAnswerJsonAndIgnoreArguments) {
  velun::testing::FakeBackend backend;
  velun::Builder builder;
  builder.commands(register_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), backend);
  using velun::testing::call;

  clear_opened_files();
  add_opened_file("/x/1.pdf");
  add_opened_file("/x/2.pdf");
  // The unexpected argument must not cause an error, and reading must leave the list as it is for
  // the pop that follows.
  EXPECT_EQ(call(rt, backend, "get_opened_files", {{"paths", 5}}).value(), velun::json(Paths{"/x/1.pdf", "/x/2.pdf"}));
  EXPECT_EQ(call(rt, backend, "pop_opened_files").value(), velun::json(Paths{"/x/1.pdf", "/x/2.pdf"}));
  auto empty = call(rt, backend, "pop_opened_files");
  ASSERT_TRUE(empty.value().is_array());
  EXPECT_TRUE(empty.value().empty());
  add_opened_file("/x/3.pdf");
  auto cleared = call(rt, backend, "clear_opened_files");
  ASSERT_FALSE(cleared.is_error());
  EXPECT_TRUE(cleared.value().is_null());
  EXPECT_EQ(get_opened_files(), Paths{});
}

TEST(OpenedFiles, ConcurrentPopsHandOutEachAddedPathOnce) {
  clear_opened_files();
  ::testing::internal::CaptureStdout();  // thousands of log echoes
  constexpr int kAdders = 4, kPerAdder = 250, kPoppers = 3;
  std::atomic<int> adders_left{kAdders};
  // Sized before the threads start, so each popper appends to its own slot and needs no lock.
  std::vector<Paths> popped(kPoppers);
  std::vector<std::thread> threads;
  for (int a = 0; a < kAdders; ++a)
    threads.emplace_back([a, &adders_left] {
      for (int i = 0; i < kPerAdder; ++i) add_opened_file("/t/" + std::to_string(a) + "-" + std::to_string(i));
      --adders_left;
    });
  for (int p = 0; p < kPoppers; ++p)
    threads.emplace_back([p, &popped, &adders_left] {
      // A popper may stop while paths are still waiting, since the last adds can come after its
      // last pop. The pop after the joins collects those.
      while (adders_left > 0)
        for (auto& path : pop_opened_files()) popped[p].push_back(std::move(path));
    });
  for (auto& t : threads) t.join();
  ::testing::internal::GetCapturedStdout();

  std::multiset<std::string> all;
  for (auto& list : popped) all.insert(list.begin(), list.end());
  for (auto& path : pop_opened_files()) all.insert(path);
  // The multiset keeps repeats, so 4 * 250 = 1000 entries show that no path was lost.
  ASSERT_EQ(all.size(), std::size_t{kAdders * kPerAdder});
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());  // no path handed out twice
  // Each adder's paths keep their order within whichever popper got them.
  for (const auto& list : popped)
    for (int a = 0; a < kAdders; ++a) {
      // Gaps are fine because other poppers took the numbers between; they only have to rise.
      int last = -1;
      for (const auto& path : list)
        if (path.rfind("/t/" + std::to_string(a) + "-", 0) == 0) {
          int n = std::stoi(path.substr(path.find('-') + 1));
          EXPECT_GT(n, last);
          last = n;
        }
    }
}

}  // namespace
}  // namespace ludrin
