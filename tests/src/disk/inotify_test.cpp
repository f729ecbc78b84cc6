// The disk watcher on the real inotify service, through the commands a page calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "src/commands/watcher/watcher.hpp"
#include "src/lib/commands.hpp"
#include "src/lib/lifecycle.hpp"
#include "tests/src/commands/quiet_home.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::watcher {
namespace {
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// The initializer runs before main, which registers the environment in time; GoogleTest takes
// ownership of the object.
[[maybe_unused]] auto* const kHome = ::testing::AddGlobalTestEnvironment(new ludrin::testing::QuietHome);

class RealWatcher : public testing::Scratch {
 protected:
  // Two windows are open but the listener is registered for main alone, so a change shows up as
  // one delivered message rather than two.
  void SetUp() override {
    Scratch::SetUp();
    backend.labels = {"main", "main-2"};
    call("plugin:event|listen", {{"event", kDiskFilesChangedEvent}, {"handler", 1}});
  }
  // The commands share one watcher that outlives the test, so its registrations are released
  // window by window first, before the base class deletes the folders they point at.
  void TearDown() override {
    for (const auto& label : backend.labels) call("unwatch_disk_paths", velun::json::object(), label);
    Scratch::TearDown();
  }
  velun::Reply call(const std::string& command, velun::json args, const std::string& label = "main") {
    return shell.call(command, std::move(args), label);
  }
  // The paths of every event delivered until things have been quiet for a moment (a little
  // longer than the watcher lets a burst settle); `expected` events are waited for.
  std::vector<Strings> events_after(const std::function<void()>& action, bool expected = true) {
    // When events are expected, up to three seconds are allowed for the first one; a timeout is
    // not reported here but shows as an empty list in the caller's comparison.
    action();
    std::vector<Strings> out;
    if (expected) backend.pump_until([&] { return !backend.delivered.empty(); }, 3s);
    // The pause lets a stray second event arrive, so a change wrongly split in two would be
    // counted.
    std::this_thread::sleep_for(400ms);
    backend.pump();
    for (const auto& [label, message] : backend.delivered)
      out.push_back(velun::json::parse(message)["payload"]["paths"].get<Strings>());
    backend.delivered.clear();
    return out;
  }

  testing::ShellCommands shell;
  velun::testing::FakeBackend& backend = shell.backend;
};

TEST_F(RealWatcher, EachChangeOnDiskReachesTheWindowAsOneEventWithThePathsAsRegistered) {
  const auto a = write("docs/a.pdf", "v1");
  write("real/b.pdf", "v1");
  fs::create_directory_symlink(at("real"), at("link"));
  fs::create_directories(at("rel/sub"));
  write("doomed/gone.pdf", "x");
  // b is reached through a link, and c contains a .. part and does not exist yet; events must
  // repeat these strings rather than the resolved paths.
  const std::string b = at("link/b.pdf"), c = at("rel/sub/../c.pdf"), gone = at("doomed/gone.pdf");
  ASSERT_EQ(call("watch_disk_paths", {{"paths", {a, b, c, gone}}}).value_text(), "null");

  struct Case {
    std::string name;
    std::function<void()> action;
    Strings paths;
  };
  // The cases run in order on the same folders, so each starts from what the previous ones left.
  // The rename also touches docs/a.pdf.new, which is not registered and must stay out of the
  // event.
  const std::vector<Case> cases = {
      {"write", [&] { write("docs/a.pdf", "v2"); }, {a}},
      {"rename over", [&] { write("docs/a.pdf.new", "v3"); fs::rename(at("docs/a.pdf.new"), a); }, {a}},
      {"through a linked folder", [&] { write("real/b.pdf", "v2"); }, {b}},
      {"created with relative parts", [&] { write("rel/c.pdf", "new"); }, {c}},
      {"delete", [&] { fs::remove(a); }, {a}},
      {"delete the folder", [&] { fs::remove_all(at("doomed")); }, {gone}},
      {"an unwatched file", [&] { write("docs/other.pdf", "x"); }, {}},
  };
  for (const auto& c : cases) {
    auto events = events_after(c.action, !c.paths.empty());
    // No change expected means no event at all, not an event with an empty list.
    EXPECT_EQ(events, c.paths.empty() ? std::vector<Strings>{} : std::vector<Strings>{c.paths}) << c.name;
  }

  ASSERT_EQ(call("unwatch_disk_paths", velun::json::object()).value_text(), "null");
  EXPECT_FALSE(disk_watcher().has_watcher());
  EXPECT_TRUE(events_after([&] { write("real/b.pdf", "v3"); }, false).empty());
}

// A watched folder removed (or moved away) and made again is watched again: the event that
// says so names its files and the folder, and later changes in it are heard as before.
TEST_F(RealWatcher, AFolderMadeAgainIsWatchedAgain) {
  struct Case {
    std::string name;
    std::string registered;                   // relative to the scratch folder
    std::function<void(const std::string&)> lose;  // given the folder
  };
  // The three ways differ in what remains: nothing, the same folder under another name, or not
  // even the parent, so that two levels have to reappear before the file's folder exists.
  const std::vector<Case> cases = {
      {"removed", "docs/a.pdf", [](const std::string& f) { fs::remove_all(f); }},
      {"moved away", "moved/a.pdf", [&](const std::string& f) { fs::rename(f, at("elsewhere")); }},
      {"removed with its parent", "outer/inner/a.pdf", [&](const std::string&) { fs::remove_all(at("outer")); }},
  };
  for (const auto& c : cases) {
    const auto file = write(c.registered, "v1");
    const auto folder = fs::path(file).parent_path().string();
    ASSERT_EQ(call("watch_disk_paths", {{"paths", {file}}}).value_text(), "null") << c.name;
    EXPECT_EQ(events_after([&] { c.lose(folder); }), std::vector<Strings>{{file}}) << c.name;

    // Capture starts after the loss, so the one line expected below can come from the return
    // alone.
    testing::LogCapture log;
    fs::create_directories(folder);
    ASSERT_TRUE(backend.pump_until([&] { return !backend.delivered.empty(); }, 3s)) << c.name << ": not heard back";
    auto payload = velun::json::parse(backend.delivered.front().second)["payload"];
    // The folder comes back empty, yet the payload still names the registered file beside the
    // folder.
    EXPECT_EQ(payload, (velun::json{{"paths", {file}}, {"rewatchedFolders", {folder}}})) << c.name;
    EXPECT_EQ(log.lines(), Strings{"👀 Watching again a folder that came back: " + folder}) << c.name;
    backend.delivered.clear();
    std::this_thread::sleep_for(200ms);  // the folder's own burst settles first
    backend.pump();
    backend.delivered.clear();

    EXPECT_EQ(events_after([&] { write(c.registered, "v2"); }), std::vector<Strings>{{file}}) << c.name;
    // Clears the registration so the next case builds its own.
    ASSERT_EQ(call("unwatch_disk_paths", velun::json::object()).value_text(), "null");
  }
}

TEST_F(RealWatcher, AFolderThatCannotBeWatchedDoesNotStopTheOthers) {
  const auto a = write("docs/a.pdf", "v1");
  testing::LogCapture log;
  ASSERT_EQ(call("watch_disk_paths", {{"paths", {at("nowhere/x.pdf"), a, "relative.pdf"}}}).value_text(), "null");
  const auto lines = log.lines();
  // The relative path is rejected while the paths are sorted into folders, before a watch is
  // tried, so its line comes first although it was last in the list. The count covers folders
  // actually watched: docs alone.
  EXPECT_EQ(lines, (Strings{"⚠️ Not a watchable file path: relative.pdf",
                            "⚠️ Could not watch " + at("nowhere") + ": No such file or directory (os error 2)",
                            "👀 Watching 1 folder(s) for disk changes"}));
  EXPECT_EQ(events_after([&] { write("docs/a.pdf", "v2"); }), std::vector<Strings>{{a}});
  auto wrong = call("watch_disk_paths", {{"paths", "not a list"}});
  ASSERT_TRUE(wrong.is_error());
  EXPECT_NE(wrong.message().find("invalid args `paths` for command `watch_disk_paths`"), std::string::npos);
}

TEST_F(RealWatcher, ADestroyedWindowReleasesItsClaims) {
  const auto a = write("docs/a.pdf", "v1");
  const auto b = write("more/b.pdf", "v1");
  ASSERT_EQ(call("watch_disk_paths", {{"paths", {a}}}, "main").value_text(), "null");
  ASSERT_EQ(call("watch_disk_paths", {{"paths", {b}}}, "main-2").value_text(), "null");
  EXPECT_EQ(disk_watcher().watched_dirs(), (std::set<std::string>{at("docs"), at("more")}));
  // main-2 leaves the open windows before its destruction is handled; its claim and the folder
  // that served it alone then go, while main keeps docs.
  backend.labels = {"main"};
  handle_run_event(shell.app(), velun::RunEvent::of(velun::RunEvent::Kind::WindowDestroyed, "main-2"), program_services());
  EXPECT_EQ(disk_watcher().claims(), (std::map<std::string, Strings>{{"main", {a}}}));
  EXPECT_EQ(disk_watcher().watched_dirs(), std::set<std::string>{at("docs")});
  EXPECT_TRUE(events_after([&] { write("more/b.pdf", "v2"); }, false).empty());

  stop_disk_watcher(shell.app());  // at the application's end: nothing stays registered or watched
  EXPECT_TRUE(disk_watcher().claims().empty());
  EXPECT_FALSE(disk_watcher().has_watcher());
}

}  // namespace
}  // namespace ludrin::watcher
