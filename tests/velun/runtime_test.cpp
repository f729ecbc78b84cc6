/*
 * Exercises the runtime as a whole: a Builder collects commands, managed state and plugins, the
 * Runtime takes it over, and calls go in as a page would make them. The fake backend plays the
 * window system and its main loop, so work sent to the main thread runs when the test pumps it.
 * Sync commands run on the calling thread, async ones on a worker, and others on a thread of their
 * own. The tests also cover who may call, how events reach windows and in which order plugins and
 * the application see run events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/fake_backend.hpp"

namespace velun {
namespace {
using testing::call;
using testing::FakeBackend;
using testing::test_context;

// Managed state is shared by commands on different threads, hence the atomic.
struct Counter {
  std::atomic<int> value{0};
};

// Leaves a trace of its initialisation in a list owned by the test and offers one command that
// answers its name, which shows which plugin a call reached.
class Recorder : public Plugin {
 public:
  Recorder(std::string name, std::vector<std::string>& order) : name_(std::move(name)), order_(order) {}
  std::string name() const override { return name_; }
  void initialize(AppHandle&, const json& settings) override {
    // Settings are null for a plugin without configuration, so the entry is then the bare name;
    // otherwise the JSON follows a colon.
    order_.push_back(name_ + (settings.is_null() ? "" : ":" + settings.dump()));
  }
  void register_commands(PluginCommands& commands) override {
    commands.sync("hello", [this](CommandContext&) -> Reply { return name_; });
  }

 private:
  std::string name_;
  // A reference, so the list must outlive the plugin; the tests declare it before the Builder and
  // the Runtime.
  std::vector<std::string>& order_;
};

TEST(Runtime, DispatchesSyncAndAsyncCommandsAndReportsErrors) {
  FakeBackend backend;
  Builder b;
  b.manage<Counter>();
  std::thread::id sync_thread, async_thread;
  b.commands([&](CommandRegistry& r) {
    r.sync("add", [&](CommandContext& c) -> Reply {
      sync_thread = std::this_thread::get_id();
      // "a" is required, and without it the call becomes an error reply. "b" may be missing or
      // null and then counts as 0, so 2 and null give 2.
      return c.arg<int>("a") + c.optional_arg<int>("b").value_or(0);
    });
    r.async("bump", [&](CommandContext& c) -> Reply {
      async_thread = std::this_thread::get_id();
      return ++c.state<Counter>().value;
    });
    r.async("fail", [](CommandContext&) { return Reply::error("disk is gone"); });
    // An exception does not leave the runtime: its text becomes the error message, just as with a
    // returned error.
    r.sync("throws", [](CommandContext&) -> Reply { throw std::runtime_error("boom"); });
    r.sync("who", [](CommandContext& c) -> Reply { return c.window_label(); });
  });
  Runtime rt(std::move(b), test_context(), backend);

  EXPECT_EQ(call(rt, backend, "add", {{"a", 2}, {"b", 3}}).value(), 5);
  EXPECT_EQ(call(rt, backend, "add", {{"a", 2}, {"b", nullptr}}).value(), 2);
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_EQ(call(rt, backend, "bump").value(), 1);
  // Can be read without a lock because the reply to "bump" has already come back.
  EXPECT_NE(async_thread, std::this_thread::get_id());
  EXPECT_EQ(call(rt, backend, "who", {}, "main-3").value(), "main-3");

  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // Command names must match exactly: another case or a trailing space is a different, unknown
  // command.
  for (const auto& c : std::vector<Case>{
           {"add", {{"b", 1}}, "invalid args `a` for command `add`: command add missing required key a"},
           {"fail", {}, "disk is gone"},
           {"throws", {}, "boom"},
           {"Add", {}, "Command Add not found"},
           {"add ", {}, "Command add  not found"},
           {"start_backend", {}, "Command start_backend not found"},
       }) {
    auto reply = call(rt, backend, c.command, c.args);
    ASSERT_TRUE(reply.is_error()) << c.command;
    EXPECT_EQ(reply.message(), c.error);
  }
  // Still 1 from the single "bump" above.
  EXPECT_EQ(rt.app().state<Counter>().value, 1);  // the failed calls ran nothing
}

TEST(Runtime, OwnThreadCommandsLeaveThePoolFree) {
  FakeBackend backend;
  Builder b;
  std::atomic<bool> release{false};
  b.commands([&](CommandRegistry& r) {
    // Spins until released, so on the pool it would occupy the one worker and "ping" could never
    // be answered.
    r.own_thread("wait", [&](CommandContext&) -> Reply {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return "waited";
    });
    r.async("ping", [](CommandContext&) -> Reply { return "pong"; });
  });
  Runtime rt(std::move(b), test_context(), backend, 1);  // one worker only
  std::optional<Reply> waited;
  Invocation inv;
  inv.command = "wait";
  inv.page_url = "velun://localhost/index.html";
  // The reply may come on the command's own thread, so it is copied and posted to the main thread;
  // "waited" is then touched by one thread alone and needs no lock.
  rt.invoke(std::move(inv), [&](Reply r) { backend.post_to_main([&, r] { waited = r; }); });
  // The one worker still answers while the long command waits on its own thread.
  EXPECT_EQ(call(rt, backend, "ping").value(), "pong");
  // Shows that "ping" was answered while the other command was still running.
  EXPECT_FALSE(waited.has_value());
  release = true;
  // The posted reply runs only while the backend is pumped, so setting the flag is not enough.
  backend.pump_until([&] { return waited.has_value(); });
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(waited->value(), "waited");
}

TEST(Runtime, OnlyTheApplicationsOriginMayCall) {
  FakeBackend backend;
  Builder b;
  int runs = 0;
  b.commands([&](CommandRegistry& r) { r.sync("ping", [&](CommandContext&) -> Reply { return ++runs; }); });
  Runtime rt(std::move(b), test_context(), backend);
  // The last page shares the application's scheme but has another host, so the scheme alone does
  // not let a call through.
  for (std::string page : {"http://localhost:1234/", "https://example.com/", "about:blank", "velun://other/"}) {
    auto reply = call(rt, backend, "ping", {}, "main", page);
    ASSERT_TRUE(reply.is_error()) << page;
    EXPECT_NE(reply.message().find("Command ping not allowed from origin"), std::string::npos) << reply.message();
  }
  EXPECT_EQ(runs, 0);
  // The count starts at 1 here, so none of the refused calls reached the command.
  EXPECT_EQ(call(rt, backend, "ping").value(), 1);
}

TEST(Runtime, PluginCommandsPassTheAccessHookAndPluginsInitialiseInOrder) {
  FakeBackend backend;
  std::vector<std::string> order;
  Builder b;
  b.plugin(std::make_unique<Recorder>("first", order))
      .plugin(std::make_unique<Recorder>("second", order))
      .plugin(std::make_unique<NamedPlugin>("third"));
  auto ctx = test_context();
  // Only the second plugin is configured, so the first gets null settings.
  ctx.plugin_config = {{"second", {{"open", true}}}};
  std::vector<std::string> checked;
  // Returning a text refuses the call with that text as the error; returning nothing lets it pass.
  ctx.access = [&](const Invocation& inv) -> std::optional<std::string> {
    checked.push_back(inv.command);
    if (inv.window_label == "intruder") return "Command " + inv.command + " not allowed by ACL";
    return std::nullopt;
  };
  b.commands([](CommandRegistry& r) { r.sync("own", [](CommandContext&) -> Reply { return "own"; }); });
  Runtime rt(std::move(b), ctx, backend);

  // Already complete once the Runtime is built, in the order the plugins were added. The third
  // leaves no entry, being a different class.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second:{\"open\":true}"}));
  EXPECT_EQ(call(rt, backend, "plugin:second|hello").value(), "second");
  EXPECT_EQ(call(rt, backend, "plugin:app|name").value(), "Test App");
  EXPECT_EQ(call(rt, backend, "plugin:first|hello", {}, "intruder").message(),
            "Command plugin:first|hello not allowed by ACL");
  EXPECT_EQ(call(rt, backend, "own", {}, "intruder").value(), "own");  // own commands are not gated
  EXPECT_EQ(call(rt, backend, "plugin:third|x").message(), "Command plugin:third|x not found");
  // The four plugin calls: second, app, first and third. The refused call and the one to an
  // unknown command count too, so the hook runs before the lookup; "own" does not appear.
  EXPECT_EQ(checked.size(), 4u);
}

TEST(Runtime, EventsReachListeningWindowsOnly) {
  FakeBackend backend;
  backend.labels = {"main", "main-2"};
  Runtime rt(Builder{}, test_context(), backend);
  // Listening answers the handler number, which unlisten later takes as its eventId.
  ASSERT_EQ(call(rt, backend, "plugin:event|listen", {{"event", "files-changed"}, {"handler", 7}}).value(), 7);
  call(rt, backend, "plugin:event|listen", {{"event", "files-changed"}, {"handler", 9}}, "main-2");

  rt.app().emit("files-changed", {{"n", 1}});
  rt.app().emit_to("main-2", "files-changed", nullptr);
  rt.app().emit("nobody-listens", nullptr);
  backend.pump();
  // The first emit reaches both windows, the targeted one reaches main-2, and the last finds no
  // listener: 2 + 1 + 0 = 3.
  ASSERT_EQ(backend.delivered.size(), 3u);
  EXPECT_EQ(json::parse(backend.delivered[0].second), (json{{"event", "files-changed"}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(backend.delivered[2].first, "main-2");

  call(rt, backend, "plugin:event|unlisten", {{"event", "files-changed"}, {"eventId", 7}});
  // The second window never unlistens; destroying it must drop its listener. A null handler stands
  // for an application without one.
  rt.run_event(RunEvent::of(RunEvent::Kind::WindowDestroyed, "main-2"), nullptr);
  // Drops the three earlier deliveries, so the check below sees just the new emit.
  backend.delivered.clear();
  rt.app().emit("files-changed", nullptr);
  backend.pump();
  EXPECT_TRUE(backend.delivered.empty());

  auto bad = call(rt, backend, "plugin:event|listen", {{"event", "bad name!"}, {"handler", 1}});
  EXPECT_TRUE(bad.is_error());
}

TEST(Runtime, RunOnMainHopsFromWorkersAndRunsInlineOnMain) {
  FakeBackend backend;
  Runtime rt(Builder{}, test_context(), backend);
  // Nobody pumps here, so a posted task would leave the future pending; it is ready at once
  // because the call is already on the main thread.
  auto inline_future = rt.app().run_on_main([] { return 1; });
  EXPECT_EQ(inline_future.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  std::atomic<bool> done{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    // get() blocks the worker until the main thread has run the task.
    ran_on = rt.app().run_on_main([] { return std::this_thread::get_id(); }).get();
    done = true;
  });
  // Has to come before the join: joining first would stop the pumping the worker waits for, and
  // both threads would hang.
  EXPECT_TRUE(backend.pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Runtime, SetupAndWindowTitle) {
  FakeBackend backend;
  Builder b;
  b.setup([](AppHandle&) -> std::optional<std::string> { return "no settings store"; });
  Runtime rt(std::move(b), test_context(), backend);
  // A text returned from setup is handed back as the error.
  EXPECT_EQ(rt.run_setup(), "no settings store");
  EXPECT_TRUE(call(rt, backend, "plugin:window|set_title", {{"value", "Doc"}}).value().is_null());
  EXPECT_EQ(backend.titles["main"], "Doc");
  // An explicit label picks the target window in place of the calling one, and an unknown label is
  // an error.
  EXPECT_EQ(call(rt, backend, "plugin:window|set_title", {{"value", "Doc"}, {"label", "ghost"}}).message(),
            "window not found");
}

TEST(Runtime, PluginExitHooksRunAfterTheApplicationsCleanUp) {
  struct Hooked : Plugin {
    std::vector<std::string>& order;
    explicit Hooked(std::vector<std::string>& o) : order(o) {}
    std::string name() const override { return "hooked"; }
    // Records the kind as a number with a prefix, so the list shows who saw which event and when.
    void on_run_event(AppHandle&, const RunEvent& e) override { order.push_back("plugin:" + std::to_string(int(e.kind))); }
  };
  FakeBackend backend;
  std::vector<std::string> order;
  Builder b;
  b.plugin(std::make_unique<Hooked>(order));
  Runtime rt(std::move(b), test_context(), backend);
  RunEventHandler handler = [&](AppHandle&, const RunEvent& e) { order.push_back("app:" + std::to_string(int(e.kind))); };
  rt.run_event(RunEvent::of(RunEvent::Kind::ExitRequested), handler);
  rt.run_event(RunEvent::of(RunEvent::Kind::WindowCloseRequested, "main"), handler);
  // The expected text is built from the enum, so renumbering the kinds does not break the test.
  const auto exit = std::to_string(int(RunEvent::Kind::ExitRequested));
  const auto close = std::to_string(int(RunEvent::Kind::WindowCloseRequested));
  // The order depends on the event: for the exit request the application goes first and plugins
  // follow, while for a close request plugins go first.
  EXPECT_EQ(order, (std::vector<std::string>{"app:" + exit, "plugin:" + exit, "plugin:" + close, "app:" + close}));
}

TEST(Runtime, FailingPluginFailsTheBuild) {
  struct Broken : Plugin {
    std::string name() const override { return "broken"; }
    void initialize(AppHandle&, const json&) override { throw std::runtime_error("no config"); }
  };
  FakeBackend backend;
  Builder b;
  b.plugin(std::make_unique<Broken>());
  // Plugins are initialised inside the constructor, so the exception leaves it and no Runtime
  // exists afterwards.
  EXPECT_THROW(Runtime(std::move(b), test_context(), backend), std::runtime_error);
}

}  // namespace
}  // namespace velun
