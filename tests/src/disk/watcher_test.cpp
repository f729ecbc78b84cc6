/*
 * Checks the disk watcher's logic against a fake notification service. Windows register file
 * paths; reconciling turns them into routes from files and folders back to the registered strings,
 * and replaces the underlying watcher when the set of folders changes. The tests feed
 * notifications in by hand and read the events that reach the windows. The last test covers an
 * earlier step, where a burst of raw changes is merged into fewer notifications.
 */
#include "src/commands/watcher/watcher.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "src/commands/disk/disk_state.hpp"
#include "src/commands/watcher/inotify_events.hpp"
#include "src/lib/commands.hpp"
#include "tests/src/commands/quiet_home.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::watcher {
namespace {
namespace fs = std::filesystem;
using testing::LogCapture;
using Strings = std::vector<std::string>;

// Registers the environment during static initialization, before the tests start; the pointer
// itself is not needed afterwards.
[[maybe_unused]] auto* const kHome = ::testing::AddGlobalTestEnvironment(new ludrin::testing::QuietHome);

// A service that records what it is asked and hands the handler to the test.
struct FakeService {
  // Counts its own destruction in the service, so a test can tell that a replaced or dropped
  // watcher really went away.
  struct Watcher : FolderWatcher {
    FakeService* service;
    explicit Watcher(FakeService* s) : service(s) {}
    ~Watcher() override { ++service->stopped; }
    std::optional<std::string> watch(const std::string& folder) override {
      if (service->refuse.count(folder)) return "No such file or directory (os error 2)";
      service->watched.push_back(folder);
      return std::nullopt;
    }
  };
  // The returned function refers to this service, so the service has to outlive the watcher using
  // it. Creation attempts are counted even when they fail, and a failure is returned as text with
  // no watcher.
  WatcherFactory factory() {
    return [this](NotificationHandler handler) -> CreatedWatcher {
      ++created;
      if (fail_create) return {nullptr, *fail_create};
      this->handler = std::move(handler);
      return {std::make_unique<Watcher>(this), {}};
    };
  }
  int created = 0, stopped = 0;
  Strings watched;
  std::set<std::string> refuse;
  std::optional<std::string> fail_create;
  NotificationHandler handler;
};

class Watching : public testing::Scratch {
 protected:
  // Both windows listen, so one change is delivered twice, once for each. The mount root set here
  // makes media/Disk look like a mounted volume.
  void SetUp() override {
    Scratch::SetUp();
    backend.labels = {"main", "main-2"};
    for (const auto& label : backend.labels)
      shell.call("plugin:event|listen", {{"event", kDiskFilesChangedEvent}, {"handler", 1}}, label);
    disk::set_mount_roots({at("media")});
  }
  void TearDown() override {
    // The mount roots are shared state and would otherwise leak into later tests.
    disk::set_mount_roots({});
    Scratch::TearDown();
  }
  std::optional<std::string> reconcile(const std::string& label, const Strings& paths) {
    return watcher.reconcile(shell.app(), label, paths, backend.labels);
  }
  // Delivers one notification and answers the (window, paths) pairs of the events it caused.
  std::vector<std::pair<std::string, Strings>> notify(WatchEvent event) {
    watcher.handle_event(shell.app(), Notification{std::nullopt, std::move(event)});
    backend.pump();
    std::vector<std::pair<std::string, Strings>> out;
    for (const auto& [label, message] : backend.delivered)
      out.emplace_back(label, velun::json::parse(message)["payload"]["paths"].get<Strings>());
    backend.delivered.clear();
    return out;
  }

  testing::ShellCommands shell;
  velun::testing::FakeBackend& backend = shell.backend;
  // Must come before the watcher: members are destroyed in reverse order, and the watcher's
  // destruction still writes to this object.
  FakeService service;
  DiskWatcher watcher{service.factory()};
};

TEST_F(Watching, RoutesLeadFromEveryReportedSpellingBackToTheRegisteredString) {
  write("real/a.pdf", "x");
  write("real/sub/keep", "x");
  fs::create_directory_symlink(at("real"), at("link"));
  fs::create_symlink(at("real/a.pdf"), at("real/alias.pdf"));
  LogCapture log;
  // One file is reached through a linked folder, a linked file and a .. part. The last entry
  // repeats the first and must not appear twice in the routes, while the relative path, the root
  // and the path ending in .. name no file that can be watched.
  const Strings registered = {at("link/a.pdf"), at("real/alias.pdf"), at("real/sub/../a.pdf"), "relative/a.pdf",
                              "/", at("real/.."), at("link/a.pdf")};
  auto [routes, folders] = build_routes(registered);
  const Strings lines = log.lines();
  EXPECT_EQ(lines, (Strings{"⚠️ Not a watchable file path: relative/a.pdf", "⚠️ Not a watchable file path: /",
                            "⚠️ Not a watchable file path: " + at("real/..")}));
  const Strings L = {at("link/a.pdf")}, AL = {at("real/alias.pdf")}, R = {at("real/sub/../a.pdf")};
  // The resolved path leads to three strings because all three spellings end at the same file;
  // each also keeps a route under its own text. The order is that of registration.
  const std::map<std::string, Strings> by_file = {
      {at("link/a.pdf"), L},                                                         // as written
      {at("real/a.pdf"), {at("link/a.pdf"), at("real/alias.pdf"), at("real/sub/../a.pdf")}},  // resolved forms
      {at("real/alias.pdf"), AL},
      {at("real/sub/../a.pdf"), R},
  };
  EXPECT_EQ((std::map<std::string, Strings>(routes.by_file.begin(), routes.by_file.end())), by_file);
  EXPECT_EQ(routes.by_dir.at(at("link")), Strings{at("link/a.pdf")});
  // The real folder also carries the string registered through the link, since that path's folder
  // resolves to this one.
  EXPECT_EQ(routes.by_dir.at(at("real")), (Strings{at("link/a.pdf"), at("real/alias.pdf"), at("real/sub/../a.pdf")}));
  EXPECT_EQ(routes.by_dir.at(at("real/sub/..")), R);
  EXPECT_EQ(folders, (std::set<std::string>{at("link"), at("real"), at("real/sub/..")}));
}

TEST_F(Watching, TheWatcherFollowsTheRegistrationsOfOpenWindows) {
  struct Step {
    std::string label;
    Strings paths;
    Strings watched_after;  // folders of the watcher in place afterwards
    int created_after;
    Strings log;
  };
  const std::string a = at("one/a.pdf"), b = at("two/b.pdf"), c = at("one/c.pdf");
  fs::create_directories(at("one"));
  fs::create_directories(at("two"));
  // Each step builds on the one before. The watcher is replaced when the union of folders over
  // both windows changes: main-2 first adds c.pdf in a folder already watched, which keeps it,
  // then asks for b.pdf in another, which brings the second watcher.
  const std::vector<Step> steps = {
      {"main", {a}, {at("one")}, 1, {"👀 Watching 1 folder(s) for disk changes"}},
      {"main-2", {a, c}, {at("one")}, 1, {}},  // same folders: the watcher stays, nothing logged
      {"main-2", {b}, {at("one"), at("two")}, 2, {"👀 Watching 2 folder(s) for disk changes"}},
      {"elsewhere", {c}, {at("one"), at("two")}, 2, {}},  // a window that is not open cannot register
      {"main", {}, {at("two")}, 3, {"👀 Watching 1 folder(s) for disk changes"}},
      {"main-2", {}, {}, 3, {}},  // nothing left: the watcher goes
  };
  for (const auto& step : steps) {
    LogCapture log;
    EXPECT_EQ(reconcile(step.label, step.paths), std::nullopt);
    EXPECT_EQ(log.lines(), step.log) << step.label;
    EXPECT_EQ(service.created, step.created_after) << step.label;
    auto dirs = watcher.watched_dirs();
    EXPECT_EQ(Strings(dirs.begin(), dirs.end()), step.watched_after) << step.label;
  }
  EXPECT_FALSE(watcher.has_watcher());
  // Three were created: two were replaced and the last was dropped with the final registration.
  EXPECT_EQ(service.stopped, 3);
  EXPECT_TRUE(watcher.claims().empty());
  EXPECT_TRUE(watcher.routes()->by_file.empty());
}

TEST_F(Watching, ClosedWindowsLoseTheirRegistrationAtTheNextReconcile) {
  EXPECT_EQ(reconcile("main-2", {at("x/a.pdf")}), std::nullopt);
  EXPECT_EQ(reconcile("main", {at("y/b.pdf")}), std::nullopt);
  // Taking the window off the list does nothing by itself; the next call, made for another window,
  // prunes its claim.
  backend.labels = {"main"};
  EXPECT_EQ(reconcile("main", {at("y/b.pdf")}), std::nullopt);
  EXPECT_EQ(watcher.claims(), (std::map<std::string, Strings>{{"main", {at("y/b.pdf")}}}));
}

TEST_F(Watching, AFolderThatCannotBeWatchedIsLoggedAndTriedAgainNextTime) {
  service.refuse = {at("missing")};
  // The refused folder stays out of the watched set, so an identical second request still differs
  // from that set and creates another watcher.
  for (int round = 1; round <= 2; ++round) {
    LogCapture log;
    EXPECT_EQ(reconcile("main", {at("missing/a.pdf"), at("here/b.pdf")}), std::nullopt);
    EXPECT_EQ(log.lines(), (Strings{"⚠️ Could not watch " + at("missing") + ": No such file or directory (os error 2)",
                                    "👀 Watching 1 folder(s) for disk changes"}));
    EXPECT_EQ(service.created, round);
  }
}

TEST_F(Watching, FailuresLeaveWhatEarlierStepsChangedAndTheOldWatcherRunning) {
  ASSERT_EQ(reconcile("main", {at("one/a.pdf")}), std::nullopt);
  service.fail_create = "Too many open files (os error 24)";
  // The old watcher is kept until a new one exists, so this failure leaves folder one watched,
  // while the claims and routes already follow the new request.
  EXPECT_EQ(reconcile("main", {at("two/b.pdf")}), "Too many open files (os error 24)");
  EXPECT_TRUE(watcher.has_watcher());
  EXPECT_EQ(watcher.watched_dirs(), std::set<std::string>{at("one")});
  EXPECT_TRUE(watcher.routes()->by_file.count(at("two/b.pdf")));  // already routed through the new tables

  // Makes the routes lock fail from here on. The order of work shows in what changed: claims are
  // written before the routes are reached.
  watcher.poison("routes");
  EXPECT_EQ(reconcile("main", {at("three/c.pdf")}), kPoisonedLock);
  EXPECT_EQ(watcher.claims().at("main"), Strings{at("three/c.pdf")});  // claims updated before the failure
  EXPECT_EQ(notify({Kind::Modify, Detail::Data, {at("one/a.pdf")}, false}).size(), 0u);  // poisoned routes: dropped

  // Each lock gets a watcher of its own, so one failure cannot hide the other.
  for (const char* lock : {"claims", "watcher"}) {
    DiskWatcher other(service.factory());
    other.poison(lock);
    EXPECT_EQ(other.reconcile(shell.app(), "main", {at("one/a.pdf")}, backend.labels), kPoisonedLock) << lock;
  }
}

TEST_F(Watching, NotificationsReachEveryWindowWithTheStringsAsRegistered) {
  write("docs/a.pdf", "x");
  write("docs/b.pdf", "x");
  write("media/Disk/keep", "x");
  write("other/f.pdf", "x");
  const std::string a = at("docs/a.pdf"), b = at("docs/b.pdf"), v = at("media/Disk/v.pdf");
  ASSERT_EQ(reconcile("main", {a, b, v}), std::nullopt);
  ASSERT_EQ(reconcile("main-2", {a, at("other/f.pdf")}), std::nullopt);
  const Strings all_docs = {a, b};
  using E = WatchEvent;
  struct Case {
    std::string name;
    std::function<void()> before;
    E event;
    Strings expected;  // the paths of the one event to every window; empty: no event
  };
  // The cases share one folder tree and run in order. A folder counts as lost when it is no longer
  // a folder on disk after a removal or rename. docs stays missing once renamed away, so the data
  // change that follows shows that this kind says nothing about a folder; a later case puts a
  // plain file in its place. media/Disk lies directly under a mount root, so its loss counts as an
  // unmount and reports nothing.
  const std::vector<Case> cases = {
      {"modify", {}, {Kind::Modify, Detail::Data, {a}, false}, {a}},
      {"create", {}, {Kind::Create, Detail::Any, {b}, false}, {b}},
      {"remove", {}, {Kind::Remove, Detail::File, {a}, false}, {a}},
      {"two files", {}, {Kind::Modify, Detail::Metadata, {b, a, b}, false}, {b, a}},
      {"access", {}, {Kind::Access, Detail::Any, {a}, false}, {}},
      {"other", {}, {Kind::Other, Detail::Any, {a}, false}, {}},
      {"any", {}, {Kind::Any, Detail::Any, {a}, false}, {}},
      {"unregistered", {}, {Kind::Modify, Detail::Data, {at("docs/c.pdf")}, false}, {}},
      {"folder still there", {}, {Kind::Remove, Detail::Folder, {at("docs")}, false}, {}},
      {"rescan", {}, {Kind::Other, Detail::Any, {}, true}, {a, b, v, at("other/f.pdf")}},
      {"folder renamed", [&] { fs::rename(at("docs"), at("moved")); }, {Kind::Modify, Detail::Name, {at("docs")}, false},
       all_docs},
      {"folder removed, data kind", {}, {Kind::Modify, Detail::Data, {at("docs")}, false}, {}},
      {"folder now a file", [&] { write("docs", "plain"); }, {Kind::Remove, Detail::Any, {at("docs")}, false}, all_docs},
      {"volume unmounted", [&] { fs::remove_all(at("media/Disk")); },
       {Kind::Remove, Detail::Folder, {at("media/Disk")}, false}, {}},
  };
  for (const auto& c : cases) {
    if (c.before) c.before();
    auto events = notify(c.event);
    if (c.expected.empty()) {
      EXPECT_TRUE(events.empty()) << c.name;
      continue;
    }
    // main-2 did not register docs/b.pdf, yet it receives the same full list as main.
    ASSERT_EQ(events.size(), 2u) << c.name;  // one event, to each of the two windows
    std::set<std::string> windows;
    for (const auto& [label, paths] : events) {
      windows.insert(label);
      // A rescan lists the strings in no particular order.
      auto order = [&](Strings list) {
        if (c.event.rescan) std::sort(list.begin(), list.end());
        return list;
      };
      // The two-file case reports b, a, b and expects b, a: duplicates go and first appearance
      // sets the order.
      EXPECT_EQ(order(paths), order(c.expected)) << c.name;
      EXPECT_EQ(paths.size(), c.expected.size()) << c.name;
    }
    EXPECT_EQ(windows, (std::set<std::string>{"main", "main-2"})) << c.name;
  }
}

TEST_F(Watching, WatcherErrorsAreLoggedAndEmitNothing) {
  ASSERT_EQ(reconcile("main", {at("d/a.pdf")}), std::nullopt);
  LogCapture log;
  watcher.handle_event(shell.app(), Notification{"Input/output error (os error 5)", {}});
  EXPECT_EQ(log.lines(), Strings{"⚠️ File watcher error: Input/output error (os error 5)"});
  backend.pump();
  EXPECT_TRUE(backend.delivered.empty());
  // This one was never reconciled, so it has nothing to match the path against.
  DiskWatcher fresh(service.factory());  // no routes yet: ignored
  fresh.handle_event(shell.app(), Notification{std::nullopt, {Kind::Modify, Detail::Data, {at("d/a.pdf")}, false}});
  backend.pump();
  EXPECT_TRUE(backend.delivered.empty());
}

TEST(InotifyEvents, OneBurstBecomesOneNotificationPerKindOfChange) {
  using E = WatchEvent;
  struct Case {
    std::string name;
    std::vector<E> burst;
    std::vector<E> expected;
  };
  auto same = [](const std::vector<E>& x, const std::vector<E>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].kind != y[i].kind || x[i].detail != y[i].detail || x[i].paths != y[i].paths || x[i].rescan != y[i].rescan)
        return false;
    return true;
  };
  // Events of the same kind merge, with paths in order and without repeats; differing details
  // widen to Any. Data and metadata changes to a file created in the same burst are absorbed, so
  // /d/n appears once, but a rename is kept, so /d/t appears twice. An overflow means changes were
  // lost, so a rescan replaces the whole burst.
  const std::vector<Case> cases = {
      {"a save", {{Kind::Modify, Detail::Data, {"/d/a"}}, {Kind::Modify, Detail::Data, {"/d/a"}}},
       {{Kind::Modify, Detail::Data, {"/d/a"}}}},
      {"data and metadata", {{Kind::Modify, Detail::Data, {"/d/a"}}, {Kind::Modify, Detail::Metadata, {"/d/b"}}},
       {{Kind::Modify, Detail::Any, {"/d/a", "/d/b"}}}},
      {"rename over",
       {{Kind::Create, Detail::Any, {"/d/t"}}, {Kind::Modify, Detail::Data, {"/d/t"}},
        {Kind::Modify, Detail::Name, {"/d/t"}}, {Kind::Modify, Detail::Name, {"/d/a"}}},
       {{Kind::Create, Detail::Any, {"/d/t"}}, {Kind::Modify, Detail::Name, {"/d/t", "/d/a"}}}},
      {"a new file written", {{Kind::Create, Detail::Any, {"/d/n"}}, {Kind::Modify, Detail::Data, {"/d/n"}},
                              {Kind::Modify, Detail::Metadata, {"/d/n"}}, {Kind::Modify, Detail::Data, {"/d/o"}}},
       {{Kind::Create, Detail::Any, {"/d/n"}}, {Kind::Modify, Detail::Data, {"/d/o"}}}},
      {"folder removed", {{Kind::Remove, Detail::File, {"/d/a"}}, {Kind::Remove, Detail::Folder, {"/d"}}},
       {{Kind::Remove, Detail::Any, {"/d/a", "/d"}}}},
      {"overflow", {{Kind::Create, Detail::Any, {"/d/a"}}, {Kind::Other, Detail::Any, {}, true}},
       {{Kind::Other, Detail::Any, {}, true}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(coalesce_events(c.burst), c.expected)) << c.name;
}

}  // namespace
}  // namespace ludrin::watcher
