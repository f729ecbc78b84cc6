/*
 * Runs the window commands on a fake backend: opening windows, handing them file ids or paths,
 * choosing the window that gets forwarded files, reacting to drops and closed windows, and running
 * a task on the main thread from a worker. Requests go in through invoke, and events come back
 * through take_events once a window has listened. Window numbers and the opened-file list belong
 * to the process, not to the runtime, so tests work out labels from the next number and the
 * fixture empties the list.
 */
#include "src/commands/window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>

#include "src/commands/files.hpp"
#include "src/lib/commands.hpp"
#include "tests/src/commands/quiet_home.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;
using testing::LogCapture;
using velun::json;
using velun::testing::call;
using velun::testing::FakeBackend;
using Strings = std::vector<std::string>;

[[maybe_unused]] auto* const kHome = ::testing::AddGlobalTestEnvironment(new testing::QuietHome);

// The shell's commands on a fake backend, with helpers to listen and to read delivered events.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    velun::Builder builder;
    builder.commands(register_commands);
    rt_ = std::make_unique<velun::Runtime>(std::move(builder), velun::testing::test_context(), backend_);
    clear_opened_files();
  }

  velun::AppHandle& app() { return rt_->app(); }
  velun::Reply invoke(const std::string& command, json args = json::object(), const std::string& from = "main") {
    return call(*rt_, backend_, command, std::move(args), from);
  }
  void listen(const std::string& label, const std::string& event) {
    // A failed ASSERT ends only this helper; the test that called it goes on.
    ASSERT_FALSE(invoke("plugin:event|listen", {{"event", event}, {"handler", 1}}, label).is_error());
  }
  // The (label, event name) of every event delivered since the last look.
  std::vector<std::pair<std::string, std::string>> take_events() {
    // Pumped first, so that deliveries still waiting in the backend are counted before the list is
    // read and emptied.
    backend_.pump();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [label, message] : backend_.delivered) out.emplace_back(label, json::parse(message)["event"]);
    backend_.delivered.clear();
    return out;
  }
  // The number the next window will get.
  int peek_next_number() {
    auto label = next_window_label();  // uses it up: the next window skips it
    // Skips the five characters of "main-": if the label used up is "main-7", the next window
    // becomes "main-8".
    return std::stoi(label.substr(5)) + 1;
  }

  // Declared before the runtime, which holds on to it, so that it is destroyed after it.
  FakeBackend backend_;
  std::unique_ptr<velun::Runtime> rt_;
};

using Events = std::vector<std::pair<std::string, std::string>>;

TEST_F(WindowTest, WindowsShareTheSettingsAndOnlyMainIgnoresNativeDrops) {
  // Frees the label "main", so the first build succeeds and the second fails because the label is
  // taken.
  backend_.labels.clear();
  ASSERT_EQ(build_main_window(app()), std::nullopt);
  auto error = build_main_window(app());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("main"), std::string::npos);  // the framework's own text
  ASSERT_EQ(build_window(app(), "main-77", "/"), std::nullopt);

  // Two windows for three calls: the refused second "main" leaves no trace here.
  ASSERT_EQ(backend_.created.size(), 2u);
  for (const auto& spec : backend_.created) {
    EXPECT_EQ(spec.title, "Ludrin Rivor");
    EXPECT_EQ(spec.url, "velun://localhost/");
    EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(1280, 800));
    EXPECT_EQ(std::pair(spec.min_width, spec.min_height), std::pair(1030, 600));
    EXPECT_TRUE(spec.resizable);
    EXPECT_TRUE(spec.visible);
    // Expects false for "main" and true for "main-77", the one setting in which the windows
    // differ.
    EXPECT_EQ(spec.file_drop, spec.label != "main") << spec.label;
  }
}

TEST_F(WindowTest, OpenFilesInNewWindowQueuesIdsForThatWindowOnly) {
  const int n = peek_next_number();
  const std::string label = "main-" + std::to_string(n);
  // The event is sent while the command runs, so the window has to listen before it exists. That
  // is why its label is worked out beforehand.
  listen(label, kWindowFilesReadyEvent);

  std::optional<LogCapture> log;
  // Only one capture of standard output can be active at a time. emplace destroys the old capture
  // before it starts the next, which a plain second LogCapture in this scope would not do.
  log.emplace();
  auto reply = invoke("open_files_in_new_window", {{"fileIds", {"id-1", "id-2", "id-1"}}});
  ASSERT_FALSE(reply.is_error()) << reply.message();
  EXPECT_EQ(reply.value(), label);
  EXPECT_EQ(backend_.created.back().label, label);
  EXPECT_TRUE(backend_.created.back().file_drop);
  EXPECT_EQ(take_events(), (Events{{label, "window-files-ready"}}));
  // The repeated id counts, so three ids are reported and later handed out in the given order.
  EXPECT_EQ(log->lines(), Strings{"🪟 Spawned new window '" + label + "' for 3 stored file(s)"});

  // Another window never sees them; the owner takes them once.
  EXPECT_EQ(invoke("pop_window_file_ids", {}, "main").value(), json::array());
  log.emplace();
  EXPECT_EQ(invoke("pop_window_file_ids", {}, label).value(), json({"id-1", "id-2", "id-1"}));
  EXPECT_EQ(log->lines(), Strings{"📂 Returning 3 stored file id(s) for window '" + label + "'"});
  log.emplace();
  EXPECT_EQ(invoke("pop_window_file_ids", {}, label).value(), json::array());
  // Taking from an empty queue writes no log line.
  EXPECT_EQ(log->lines(), Strings{});

  // An empty list still opens the next window; a failed build uses up its number and queues nothing.
  EXPECT_EQ(invoke("open_files_in_new_window", {{"fileIds", json::array()}}).value(), "main-" + std::to_string(n + 1));
  EXPECT_EQ(invoke("pop_window_file_ids", {}, "main-" + std::to_string(n + 1)).value(), json::array());
  backend_.fail_create = "window system gone";
  log.emplace();
  auto failed = invoke("open_files_in_new_window", {{"fileIds", {"id-9"}}});
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.message(), "window system gone");
  // This command leaves a failed build out of the log, unlike open_in_new_window.
  EXPECT_EQ(log->lines(), Strings{});
  EXPECT_EQ(invoke("pop_window_file_ids", {}, "main-" + std::to_string(n + 2)).value(), json::array());
  backend_.fail_create.reset();
  // n and n + 1 were opened and n + 2 was lost to the failed build, so this window gets n + 3.
  EXPECT_EQ(invoke("open_files_in_new_window", {{"fileIds", {"x"}}}).value(), "main-" + std::to_string(n + 3));
}

TEST_F(WindowTest, OpenInNewWindowKeepsExistingPathsAndAnnouncesThem) {
  char tmpl[] = "/tmp/ludrin-window-paths-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "a.pdf") << "%PDF";
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  // The target never exists, so this link is there but leads nowhere.
  fs::create_symlink(dir / "nowhere.pdf", dir / "dangling.pdf");
  const std::string a = dir / "a.pdf", folder = dir / "folder", link = dir / "link.pdf";
  const std::string dangling = dir / "dangling.pdf", missing = dir / "missing.pdf";

  const int n = peek_next_number();
  const std::string label = "main-" + std::to_string(n);
  listen(label, kFilesChangedEvent);
  // "main" listens as well, so its absence from the events below shows that only the new window is
  // told.
  listen("main", kFilesChangedEvent);
  std::optional<LogCapture> log;
  log.emplace();
  auto reply = invoke("open_in_new_window", {{"paths", {missing, a, folder, dangling, link}}});
  ASSERT_FALSE(reply.is_error()) << reply.message();
  EXPECT_EQ(reply.value(), label);
  // Existence is judged through links: the link to a.pdf is kept, the dangling one is ignored.
  // Both warnings come before the first stored path, so the list is filtered completely before
  // anything is stored, and the kept paths stay in the given order.
  EXPECT_EQ(log->lines(), (Strings{
                                       "⚠️ Ignoring non-existent path for new window: " + missing,
                                       "⚠️ Ignoring non-existent path for new window: " + dangling,
                                       "📂 File stored for later retrieval: " + a,
                                       "📂 File stored for later retrieval: " + folder,
                                       "📂 File stored for later retrieval: " + link,
                                       "🪟 Spawned new window '" + label + "' with 3 initial file(s)",
                                   }));
  EXPECT_EQ(take_events(), (Events{{label, "files-changed"}}));
  // Besides checking the order, this empties the list, which the last check of the test relies on.
  EXPECT_EQ(pop_opened_files(), (Strings{a, folder, link}));

  // Nothing that exists: the window opens all the same, and nobody is told about files.
  const std::string next = "main-" + std::to_string(n + 1);
  listen(next, kFilesChangedEvent);
  log.emplace();
  EXPECT_EQ(invoke("open_in_new_window", {{"paths", {missing}}}).value(), next);
  EXPECT_EQ(log->lines().back(), "🪟 Spawned new window '" + next + "' with 0 initial file(s)");
  EXPECT_EQ(take_events(), Events{});

  // A failed build is logged, fails with the framework's text and leaves the paths waiting.
  backend_.fail_create = "no display";
  log.emplace();
  auto failed = invoke("open_in_new_window", {{"paths", {a}}});
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.message(), "no display");
  EXPECT_EQ(log->lines().back(),
            "❌ Failed to spawn new window 'main-" + std::to_string(n + 2) + "': no display");
  // Paths are stored before the window is built, so a failed build does not lose them and another
  // window can still fetch them.
  EXPECT_EQ(get_opened_files(), Strings{a});
  fs::remove_all(dir);
}

TEST_F(WindowTest, BadArgumentsAreRejectedBeforeAnyWindowIsBuilt) {
  // The error is only the start of the expected message. Some rows stop after the colon, where the
  // detail about the wrong type would follow. The key "file_ids" is refused because only the
  // spelling "fileIds" is known.
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"open_in_new_window", json::object(),
            "invalid args `paths` for command `open_in_new_window`: command open_in_new_window missing required key paths"},
           {"open_in_new_window", {{"paths", "/a.pdf"}}, "invalid args `paths` for command `open_in_new_window`: "},
           {"open_in_new_window", {{"paths", {"/a.pdf", 3}}}, "invalid args `paths` for command `open_in_new_window`: "},
           {"open_files_in_new_window", {{"file_ids", {"x"}}},
            "invalid args `fileIds` for command `open_files_in_new_window`: command open_files_in_new_window missing "
            "required key fileIds"},
           {"open_files_in_new_window", {{"fileIds", nullptr}}, "invalid args `fileIds` for command "},
       }) {
    auto reply = invoke(c.command, c.args);
    ASSERT_TRUE(reply.is_error()) << c.args.dump();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(reply.message().rfind(c.error, 0), 0u) << reply.message();
  }
  EXPECT_TRUE(backend_.created.empty());
}

TEST(WindowTarget, FocusedWindowThenMainThenFirst) {
  // With two focused windows the first in the list wins, so main-2 is chosen over main-3. When no
  // window reports focus, "main" is taken wherever it stands, and without it the first label, even
  // if asking that window failed.
  struct Case {
    Strings labels;
    std::map<std::string, std::optional<bool>> focus;  // missing: not focused
    std::optional<std::string> expected;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}, std::nullopt},
           {{"main"}, {}, "main"},
           {{"main", "main-2", "main-3"}, {{"main-3", true}}, "main-3"},
           {{"main-2", "main", "main-3"}, {{"main-2", true}, {"main-3", true}}, "main-2"},
           {{"main-2", "main"}, {{"main-2", std::nullopt}}, "main"},           // a failed answer is skipped
           {{"main-4", "main-2"}, {}, "main-4"},                               // no focus and no "main"
           {{"main-4", "main-2"}, {{"main-4", std::nullopt}}, "main-4"},
       }) {
    auto got = choose_target_label(c.labels, [&](const std::string& label) -> std::optional<bool> {
      auto it = c.focus.find(label);
      // A label without an entry answers false, which is different from an empty answer, the sign
      // that the question failed.
      return it == c.focus.end() ? std::optional<bool>(false) : it->second;
    });
    EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.labels);
  }
}

TEST_F(WindowTest, TargetWindowAsksTheBackend) {
  backend_.labels = {};
  EXPECT_EQ(target_window_label(app()), std::nullopt);
  // No focus answer is set yet, so "main" is chosen although it is not first in the list.
  backend_.labels = {"main-2", "main", "main-5"};
  EXPECT_EQ(target_window_label(app()), "main");
  backend_.focus_answers["main-5"] = true;
  EXPECT_EQ(target_window_label(app()), "main-5");
}

TEST_F(WindowTest, ForwardingTellsTheWindowOrEveryWindowWhenItIsGone) {
  backend_.labels = {"main", "main-2", "main-3"};
  for (const auto& label : backend_.labels) listen(label, kFilesChangedEvent);

  forward_files_to_window(app(), "main-2", {"/in/a.pdf", "/in/b.pdf"});
  EXPECT_EQ(take_events(), (Events{{"main-2", "files-changed"}}));
  EXPECT_EQ(backend_.focused, "main-2");

  // Reset so that the check below would notice if the next call set a focus.
  backend_.focused.clear();
  // No window has this label, so every window is told and whichever reacts first can fetch the
  // files.
  forward_files_to_window(app(), "main-9", {"/in/c.pdf"});
  auto events = take_events();
  // Sorted because the order among the windows does not matter.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (Events{{"main", "files-changed"}, {"main-2", "files-changed"}, {"main-3", "files-changed"}}));
  EXPECT_EQ(backend_.focused, "");  // no focus change, no window created
  EXPECT_EQ(backend_.created.size(), 0u);
  // The paths are stored in both cases, whether one window was told or all of them.
  EXPECT_EQ(pop_opened_files(), (Strings{"/in/a.pdf", "/in/b.pdf", "/in/c.pdf"}));
}

TEST_F(WindowTest, RunEventsForwardDropsAndForgetClosedWindowsIds) {
  backend_.labels = {"main", "main-2"};
  listen("main-2", kFilesChangedEvent);
  auto drop = velun::RunEvent::of(velun::RunEvent::Kind::DragDrop, "main-2");
  drop.paths = {"/drop/x.pdf"};
  handle_window_run_event(app(), drop);
  EXPECT_EQ(take_events(), (Events{{"main-2", "files-changed"}}));
  EXPECT_EQ(pop_opened_files(), Strings{"/drop/x.pdf"});

  // Two calls for one label queue two ids. Closing the window must drop both and leave the ids of
  // main-900 alone.
  queue_file_ids("main-2", {"a"});
  queue_file_ids("main-2", {"b"});
  queue_file_ids("main-900", {"c"});
  handle_window_run_event(app(), velun::RunEvent::of(velun::RunEvent::Kind::WindowDestroyed, "main-2"));
  EXPECT_EQ(take_window_file_ids("main-2"), Strings{});
  EXPECT_EQ(take_window_file_ids("main-900"), Strings{"c"});
}

// A backend whose main thread drops every task it is handed.
class DroppingBackend : public FakeBackend {
 public:
  // The task is destroyed without having run, so its going away is the only sign a waiting caller
  // gets.
  void post_to_main(std::function<void()>) override {}
};

TEST(MainThreadHop, AnswersTheTasksResultOrChannelClosed) {
  FakeBackend live;
  DroppingBackend dropping;
  velun::Runtime live_rt(velun::Builder{}, velun::testing::test_context(), live);
  velun::Runtime dropping_rt(velun::Builder{}, velun::testing::test_context(), dropping);

  // On the main thread the task runs at once.
  EXPECT_EQ(run_on_main_thread_result(live_rt.app(), [] { return LabelResult::success("main-2"); }).label, "main-2");

  std::optional<LabelResult> from_worker, dropped;
  std::atomic<bool> answered{false};
  std::thread worker([&] {
    // Off the main thread the task is handed to the backend and the worker waits, so this call
    // returns only because the test thread is pumping below.
    from_worker = run_on_main_thread_result(live_rt.app(), [] { return LabelResult::failure("nope"); });
    answered = true;
    live.post_to_main([] {});  // wakes the pump
    dropped = run_on_main_thread_result(dropping_rt.app(), [] { return LabelResult::success("never"); });
  });
  EXPECT_TRUE(live.pump_until([&] { return answered.load(); }));
  // Joined before the results are read, since the worker writes them and sets the second one only
  // after "answered".
  worker.join();
  EXPECT_EQ(from_worker->error, "nope");
  EXPECT_EQ(dropped->error, "channel closed");
}

}  // namespace
}  // namespace ludrin
