/*
 * Feeds scripted process events to monitor_backend_output and checks three results: the log lines,
 * the text printed outside the log, and the shared server state. Each monitor test first calls
 * running() to claim a new generation and fill the process slot, then passes a generation to the
 * monitor. That number decides whether the monitor may change the exit flag, the slot and the
 * port. A separate table test covers the port parser alone.
 */
#include "src/commands/backend/output.hpp"

#include <gtest/gtest.h>

#include "src/commands/backend/state.hpp"
#include "tests/src/backend/support.hpp"

namespace ludrin::backend {
namespace {
using velun::process::Event;
using Kind = Event::Kind;
using testing::logged_since;
using testing::mark_log;

// The marker is case-sensitive and includes its trailing space. Digits are read up to the first
// other character, so "08080abc" gives 8080, and the first marker in a line wins. The number must
// fit 16 bits: 65535 passes, while 65536 and the twenty-digit value give nothing instead of
// wrapping around.
TEST(PortLine, ExtractsThePortAfterTheMarker) {
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"2024 INFO Vantorel PDF server running on port: 53211 (http)", 53211},
      {"running on port: 08080abc", 8080},
      {"running on port: 0", 0},
      {"running on port: 65535", 65535},
      {"running on port: 65536", std::nullopt},
      {"running on port: 70000", std::nullopt},
      {"running on port: 99999999999999999999", std::nullopt},
      {"running on port:8080", std::nullopt},
      {"running on port: ", std::nullopt},
      {"running on port: -1", std::nullopt},
      {"Running on port: 80", std::nullopt},
      {"running on port: 81 and running on port: 82", 81},
      {"nothing here", std::nullopt},
  };
  for (const auto& [line, port] : cases) EXPECT_EQ(extract_port_from_running_log(line), port) << line;
}

// Feeds a fixed list of events to the monitor of the latest launch.
struct Feed {
  std::vector<Event> events;
  std::size_t at = 0;
  // Hands out a copy of the next event and advances. Once the list is used up each further call
  // gives nullopt, which stands for the end of the stream.
  std::optional<Event> operator()() { return at < events.size() ? std::optional(events[at++]) : std::nullopt; }
};

Event out(std::string s) { return {Kind::Stdout, std::move(s), {}, {}}; }
Event err(std::string s) { return {Kind::Stderr, std::move(s), {}, {}}; }
// Code and signal are separate optionals, so a death by signal is written as ended(std::nullopt,
// 9).
Event ended(std::optional<int> code, std::optional<int> signal = {}) { return {Kind::Terminated, {}, code, signal}; }

class Monitor : public testing::BackendTest {
 protected:
  // The slots hold handles without a process: drop them before the fixture stops servers.
  void TearDown() override {
    reset_backend_state_for_tests();
    BackendTest::TearDown();
  }
  // A running server of a fresh launch; answers its generation.
  std::uint64_t running() {
    // The increment comes first, so the result is the new current generation and two calls never
    // give the same number. The handle stores that number too, with no child process behind it.
    auto gen = ++BACKEND_GENERATION();
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    BACKEND_EXITED() = false;
    BACKEND_PROCESS().handle = ServerHandle{nullptr, gen};
    return gen;
  }
  // Runs the monitor; answers what it logged and what it wrote to standard output alone.
  std::pair<std::vector<std::string>, std::string> monitor(std::vector<Event> events, std::uint64_t gen) {
    // The same marker is used on each call; logged_since searches from the newest line, so only
    // this run's lines are returned.
    mark_log("monitor");
    Feed feed{std::move(events)};
    ::testing::internal::CaptureStdout();
    // std::ref makes the monitor call this very Feed, so the read position advances in one object.
    monitor_backend_output(std::ref(feed), gen);
    std::string printed = ::testing::internal::GetCapturedStdout();
    auto lines = logged_since("monitor");
    // drop the log's own echo of each line from what was printed
    for (const auto& l : lines) {
      // Each log line removes one occurrence of itself plus its newline, so a message logged twice
      // is erased twice. What stays was printed without going through the log.
      auto at = printed.find(l + "\n");
      if (at != std::string::npos) printed.erase(at, l.size() + 1);
    }
    return {lines, printed};
  }
};

// One input line can set off several messages: the second one holds both the port marker and the
// startup text, giving its relay line, two port lines and a completion line. The list ends with an
// Error event and no Terminated event, which covers a stream that breaks off.
TEST_F(Monitor, RelaysOutputLearnsThePortCountsErrorsAndGivesHints) {
  auto gen = running();
  auto [lines, printed] = monitor(
      {
          out("JVM warning first\n"),
          out("x running on port: 53211 and Started VKRTApplication in 1s\n"),
          out("bad \xff byte\r\n"),
          err("ERROR an Exception\n"),
          err("Address already in use\n"),
          err("FATAL java.lang.ClassNotFoundException: x\n"),
          err("java.io.FileNotFoundException and Exception"),
          {Kind::Error, "pipe broke", {}, {}},
      },
      gen);
  // The byte 0xFF is not valid UTF-8 and becomes the replacement character EF BF BD. Only the "\n"
  // is cut from the end, so the "\r" stays. "Address already in use" gets a hint but no error
  // number, which is why the counter reaches 3 with four stderr lines.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "📤 Backend: JVM warning first",
                       "📤 Backend: x running on port: 53211 and Started VKRTApplication in 1s",
                       "🎉 Backend started on port: 53211",
                       "🔌 Navigate to: http://127.0.0.1:53211/",
                       "🎉 Backend startup completed: x running on port: 53211 and Started VKRTApplication in 1s",
                       "📤 Backend: bad \xEF\xBF\xBD byte\r",
                       "📥 Backend Error: ERROR an Exception",
                       "⚠️ Backend error #1: ERROR an Exception",
                       "📥 Backend Error: Address already in use",
                       "🚨 CRITICAL: Port 8080 is already in use by another process!",
                       "📥 Backend Error: FATAL java.lang.ClassNotFoundException: x",
                       "⚠️ Backend error #2: FATAL java.lang.ClassNotFoundException: x",
                       "🚨 CRITICAL: Missing Java dependencies!",
                       "📥 Backend Error: java.io.FileNotFoundException and Exception",
                       "⚠️ Backend error #3: java.io.FileNotFoundException and Exception",
                       "🚨 CRITICAL: Required file not found!",
                       "❌ Backend process error: pipe broke",
                       "⚠️ Backend output ended without a termination status; treating the backend as stopped",
                   }));
  // The summary is expected on standard output alone; it does not appear in the log list above.
  EXPECT_EQ(printed, "⚠️ Backend process ended with 3 errors detected\n");
  // the stream ended: the server counts as gone and its port is no longer handed out
  EXPECT_TRUE(BACKEND_EXITED());
  EXPECT_TRUE(slot_empty());
  EXPECT_EQ(get_backend_port(), std::nullopt);
}

// Codes with a meaning of their own get their own text, and 129 shows the fallback that prints the
// number. The last case has no code and must print nothing.
TEST_F(Monitor, TerminationWritesTheExitLineAndEmptiesTheSlot) {
  const std::vector<std::pair<std::optional<int>, std::string>> cases = {
      {0, "✅ Process terminated normally\n"},
      {1, "❌ Process terminated with generic error\n"},
      {2, "❌ Process terminated due to misuse\n"},
      {126, "❌ Command invoked cannot execute\n"},
      {127, "❌ Command not found\n"},
      {128, "❌ Invalid exit argument\n"},
      {129, "❌ Process terminated with code: 129\n"},
      {130, "❌ Process terminated by Ctrl+C\n"},
      {std::nullopt, ""},
  };
  for (const auto& [code, line] : cases) {
    auto gen = running();
    // Exactly one of code and signal is set: a null code is paired with signal 9. No stderr events
    // are sent, so the exit line must be the whole printed text, without an error summary.
    auto [lines, printed] = monitor({out("running on port: 9000\n"), ended(code, code ? std::nullopt : std::optional(9))}, gen);
    // The code is logged in the form "Some(1)", or "None" when a signal ended the process.
    EXPECT_EQ(lines.back(), "💀 Backend terminated with code: " +
                                (code ? "Some(" + std::to_string(*code) + ")" : std::string("None")));
    EXPECT_EQ(printed, line);
    EXPECT_TRUE(BACKEND_EXITED());
    EXPECT_TRUE(slot_empty());
    EXPECT_EQ(get_backend_port(), std::nullopt) << "a dead server's port is handed out";
  }
}

// The second running() call replaces the handle of the first, so the slot belongs to new_gen when
// the monitor for old_gen starts.
TEST_F(Monitor, AMonitorOfAnOlderLaunchLeavesTheNewerLaunchAlone) {
  auto old_gen = running();
  auto new_gen = running();
  {
    std::lock_guard lock(BACKEND_PORT().mutex);
    // Set by hand because running() leaves the port alone. The value differs from the 9999 in the
    // old output, so an overwrite would show.
    BACKEND_PORT().port = 1234;
  }
  ASSERT_NE(old_gen, new_gen);
  auto [lines, printed] = monitor({out("running on port: 9999\n"), ended(0)}, old_gen);
  // The old launch ends with code 0, yet neither the exit flag nor the slot of the newer one may
  // change.
  EXPECT_FALSE(BACKEND_EXITED());
  EXPECT_FALSE(slot_empty());
  EXPECT_EQ(get_backend_port(), 1234);
  EXPECT_TRUE(check_backend_status().has_value());  // still "Backend already running"
}

}  // namespace
}  // namespace ludrin::backend
