/*
 * Runs real child processes through /bin/sh or /bin/sleep and checks what their event stream
 * delivers. Spawning answers either a system error number or a child with a stream; output arrives
 * as one event per line, and a termination event with an exit code or a signal closes it. Later
 * tests look at what the child inherits: folder, environment and descriptors. The last part checks
 * how a process's start time is read from a stat line.
 */
#include "velun/core/process.hpp"
#include "velun/core/process_clock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace velun::child {
namespace {
using Kind = Event::Kind;
namespace fs = std::filesystem;

Command sh(const std::string& script) {
  Command c;
  c.program = "/bin/sh";
  c.args = {"-c", script};
  return c;
}

// Blocks until the stream is finished, so once it returns the child's termination has been seen.
std::vector<Event> drain(EventStream& events) {
  std::vector<Event> out;
  while (auto e = events.next()) out.push_back(*e);
  return out;
}

TEST(ChildProcess, DeliversLinesInOrderWithTheFinalUnterminatedLineAndTheExitCode) {
  // Standard output and error are separate pipes with no order between them; the pause lets the
  // first two lines be read before more output follows.
  auto s = spawn(sh("echo one; echo two >&2; sleep 0.05; printf 'three\\r\\n'; printf 'tail'; exit 3"));
  ASSERT_EQ(s.error, 0);
  EXPECT_GT(s.child->pid(), 0);
  auto events = drain(*s.events);
  // Four pieces of output and the termination. Lines keep their own endings, "\r\n" included, and
  // "tail" arrives without one.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, Kind::Stdout);
  EXPECT_EQ(events[0].data, "one\n");
  EXPECT_EQ(events[1].kind, Kind::Stderr);
  EXPECT_EQ(events[1].data, "two\n");
  EXPECT_EQ(events[2].data, "three\r\n");
  EXPECT_EQ(events[3].kind, Kind::Stdout);
  EXPECT_EQ(events[3].data, "tail");
  EXPECT_EQ(events[4].kind, Kind::Terminated);
  EXPECT_EQ(events[4].code, 3);
  EXPECT_FALSE(events[4].signal);
  EXPECT_TRUE(s.child->has_exited());
  EXPECT_EQ(s.child->kill(), ESRCH);  // reaped: its pid is never signalled again
}

TEST(ChildProcess, KillEndsTheChildWithASignalAndNoCode) {
  Command c;
  // Started directly and not through a shell, so the signal hits the sleeping process itself.
  c.program = "/bin/sleep";
  c.args = {"30"};
  auto s = spawn(c);
  ASSERT_EQ(s.error, 0);
  EXPECT_FALSE(s.child->has_exited());
  EXPECT_EQ(s.child->kill(), 0);
  auto events = drain(*s.events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::Terminated);
  // A process ended by a signal has no exit code, so exactly one of the two is filled in.
  EXPECT_FALSE(events[0].code);
  EXPECT_EQ(events[0].signal, SIGKILL);
}

TEST(ChildProcess, WorkingFolderAndEnvironmentInOrderOverridingInheritedNames) {
  ::setenv("VELUN_TEST_INHERITED", "parent", 1);
  ::setenv("VELUN_TEST_B", "old", 1);
  auto dir = fs::temp_directory_path() / ("velun-proc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The kernel separates the entries with NUL, which tr turns into lines. $$ is the shell itself,
  // so this is the environment it was started with, in its original order.
  auto c = sh("pwd; tr '\\0' '\\n' < /proc/$$/environ | grep '^VELUN_TEST_'");
  c.working_dir = dir;
  c.env = {{"VELUN_TEST_B", "new b"}, {"VELUN_TEST_A", "a=1"}};
  auto s = spawn(c);
  ASSERT_EQ(s.error, 0);
  auto events = drain(*s.events);
  std::vector<std::string> lines;
  for (auto& e : events)
    if (e.kind == Kind::Stdout) lines.push_back(e.data);
  // The old value of VELUN_TEST_B is gone, not doubled, and the given names follow the inherited
  // one in the order of c.env. A value may contain "=" itself.
  EXPECT_EQ(lines, (std::vector<std::string>{dir.string() + "\n", "VELUN_TEST_INHERITED=parent\n",
                                             "VELUN_TEST_B=new b\n", "VELUN_TEST_A=a=1\n"}));
  fs::remove_all(dir);
}

TEST(ChildProcess, TheChildGetsOnlyItsStandardStreams) {
  int leaky = ::open("/dev/null", O_RDONLY);  // no close-on-exec: a careless library's descriptor
  ASSERT_GE(leaky, 0);
  auto s = spawn(sh("ls /proc/$$/fd"));
  ::close(leaky);
  ASSERT_EQ(s.error, 0);
  std::vector<std::string> fds;
  for (auto& e : drain(*s.events))
    if (e.kind == Kind::Stdout) fds.push_back(e.data);
  // the shell's own descriptors ($$ is the shell, not `ls`)
  EXPECT_EQ(fds, (std::vector<std::string>{"0\n", "1\n", "2\n"}));
}

TEST(ChildProcess, AGrandchildHoldingThePipesDoesNotHideTheTermination) {
  auto start = std::chrono::steady_clock::now();
  // The background part inherits the output pipe and holds it open for five seconds, so waiting
  // for end of file would take that long. The limit of three seconds below tells the two
  // behaviours apart.
  auto s = spawn(sh("echo before; (sleep 5; echo late) & exit 7"));
  ASSERT_EQ(s.error, 0);
  auto events = drain(*s.events);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // "late" is not among the events, as the stream ends with the shell's own exit.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].data, "before\n");
  EXPECT_EQ(events[1].kind, Kind::Terminated);
  EXPECT_EQ(events[1].code, 7);
}

TEST(ChildProcess, SpawnFailuresAnswerTheSystemError) {
  Command missing;
  missing.program = "/nonexistent/program";
  EXPECT_EQ(spawn(missing).error, ENOENT);

  // The shell exists, so here ENOENT can only come from the working folder.
  auto bad_dir = sh("true");
  bad_dir.working_dir = "/nonexistent/folder";
  auto s = spawn(bad_dir);
  EXPECT_EQ(s.error, ENOENT);
  EXPECT_FALSE(s.child);
}

}  // namespace
}  // namespace velun::child

namespace velun {
namespace {

TEST(ProcessClock, StartTicksFromStatLines) {
  // Field 22 after the command name, which may hold spaces and parentheses.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20";
  // In the tail, "S" is field 3 and the numbers 1 to 18 are fields 4 to 21, which puts 987654 at
  // 22.
  struct Case {
    std::string line;
    std::optional<std::uint64_t> ticks;
  };
  // In "(a (b) c)" the name ends at the last closing parenthesis; stopping at the first would
  // shift the fields. A line that is too short, or a field that is not entirely a number, gives no
  // value.
  for (const auto& c : std::vector<Case>{
           {"42 (ludrin-paper)" + tail, 987654},
           {"42 (a (b) c)" + tail, 987654},
           {"42 (short) S 1 2 3", std::nullopt},
           {"42 (bad)" + std::string(" S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12x4"), std::nullopt},
           {"no name at all", std::nullopt},
       })
    EXPECT_EQ(start_ticks_from_stat(c.line), c.ticks) << c.line;
  // This process started a moment ago, not in the future.
  auto age = process_age_ms();
  ASSERT_TRUE(age);
  EXPECT_GE(*age, 0.0);
}

}  // namespace
}  // namespace velun
