// Launch arguments, the file-URL rule, setup, run events, second launches and deep links,
// over a display-free backend and recording stand-ins for the program's other parts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/lib/launch_args.hpp"
#include "src/lib/lifecycle.hpp"
#include "tests/src/commands/quiet_home.hpp"
#include "tests/support/fake_backend.hpp"
#include "velun/plugins/deep_link.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;
using velun::RunEvent;

::testing::Environment* const quiet_home = ::testing::AddGlobalTestEnvironment(new testing::QuietHome);

class Backend : public velun::testing::FakeBackend {
 public:
  std::map<std::string, std::string> urls;
  std::vector<std::string> destroyed;
  std::optional<std::string> window_url(const std::string& label) const override {
    auto it = urls.find(label);
    return it == urls.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool destroy_window(const std::string& label) override {
    destroyed.push_back(label);
    return std::erase(labels, label) > 0;
  }
};

// Records every call into the program's other parts, in order.
struct Recorder {
  std::vector<std::string> calls;
  std::optional<std::string> provisioning_failure, build_failure, target;
  std::vector<std::pair<std::string, std::vector<std::string>>> forwarded;

  LifecycleServices services() {
    LifecycleServices s;
    s.apply_provisioning = [this](velun::AppHandle&) { calls.push_back("provisioning"); return provisioning_failure; };
    s.build_main_window = [this](velun::AppHandle& app, bool with_launch_files) -> std::optional<std::string> {
      calls.push_back(with_launch_files ? "build_main_window with launch files" : "build_main_window");
      if (build_failure) return build_failure;
      std::string error;
      app.backend().create_window({"main", "Ludrin Rivor", "velun://localhost/index.html"}, error);
      return std::nullopt;
    };
    s.add_opened_file = [this](const std::string& p) { calls.push_back("add_opened_file " + p); };
    s.start_backend_in_background = [this](velun::AppHandle&, bool with_launch_files) {
      calls.push_back(with_launch_files ? "start_backend held for the launch files" : "start_backend");
    };
    s.cleanup_backend = [this] { calls.push_back("cleanup_backend"); };
    s.target_window_label = [this](velun::AppHandle&) { return target; };
    s.forward_files_to_window = [this](velun::AppHandle&, const std::string& label, const std::vector<std::string>& p) {
      forwarded.emplace_back(label, p);
    };
    s.release_window_watches = [this](velun::AppHandle&, const std::string& l) { calls.push_back("release " + l); };
    return s;
  }
};

struct Harness {
  Backend backend;
  Recorder rec;
  LifecycleServices services = rec.services();
  std::unique_ptr<velun::Runtime> runtime;
  Harness() { runtime = std::make_unique<velun::Runtime>(velun::Builder{}, velun::testing::test_context(), backend); }
  velun::AppHandle& app() { return runtime->app(); }
  // Events the pages received: (label, event, payload).
  std::vector<std::string> delivered_events() {
    std::vector<std::string> out;
    for (const auto& [label, message] : backend.delivered) out.push_back(label + " " + message);
    return out;
  }
};

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/ludrin-lifecycle-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(FileUrlRule, TurnsFileUrlsIntoPaths) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"file:///Users/a/My%20File.pdf", "/Users/a/My File.pdf"},
      {"file:///Users/a/a+b.pdf", "/Users/a/a+b.pdf"},
      {"file:///d/%C3%A9t%C3%A9.pdf", "/d/\xC3\xA9t\xC3\xA9.pdf"},
      {"file://host/share/x.pdf", "host/share/x.pdf"},
      {"file:///a/b.pdf?x=1#p", "/a/b.pdf?x=1#p"},
      {"file:///a/100%.pdf", "/a/100%.pdf"},
      {"file:///a/%zz%4", "/a/%zz%4"},
      {"diduzidavez://open?file=x", std::nullopt},
      {"https://example.com/a.pdf", std::nullopt},
      {"FILE:///a.pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_url_to_path(c.url), c.path) << c.url;

  testing::LogCapture log;
  EXPECT_EQ(file_url_to_path("file:///a/%ff.pdf"), "/a/%ff.pdf");
  EXPECT_EQ(file_url_to_path("file:///a/%e2%82"), "/a/%e2%82");
  auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "⚠️ Failed to decode file path: /a/%ff.pdf - invalid utf-8 sequence of 1 bytes from index 3"));
  EXPECT_TRUE(has_line(lines, "⚠️ Failed to decode file path: /a/%e2%82 - incomplete utf-8 byte sequence from index 3"));
}

TEST(LaunchArguments, SortsDeepLinksFilesAndOtherInOrder) {
  TempDir dir;
  const auto pdf = (dir.path / "doc.pdf").string();
  std::ofstream(pdf) << "%PDF-1.7";
  fs::create_directory(dir.path / "folder");
  fs::create_symlink(dir.path / "missing", dir.path / "dangling");
  fs::create_symlink(pdf, dir.path / "link.pdf");

  auto sorted = sort_launch_arguments({"/usr/bin/ludrin-paper", pdf, "word", (dir.path / "folder").string(),
                                       "diduzidavez://auth/callback?code=1", "--automation", pdf,
                                       "DIDUZIDAVEZ:open", (dir.path / "dangling").string(),
                                       (dir.path / "link.pdf").string(), "https://example.com", ""});
  EXPECT_EQ(sorted.deep_links, (std::vector<std::string>{"diduzidavez://auth/callback?code=1", "DIDUZIDAVEZ:open"}));
  EXPECT_EQ(sorted.files, (std::vector<std::string>{pdf, (dir.path / "folder").string(), pdf,
                                                    (dir.path / "link.pdf").string()}));
  EXPECT_EQ(sorted.other, (std::vector<std::string>{"word", "--automation", (dir.path / "dangling").string(),
                                                    "https://example.com", ""}));
  EXPECT_TRUE(parse_launch_files({"/usr/bin/ludrin-paper"}).empty());
  EXPECT_TRUE(parse_launch_files({}).empty());

  // Local file URLs, as file managers pass them, name their decoded path; other hosts nothing.
  const auto spaced = (dir.path / "My File.pdf").string();
  std::ofstream(spaced) << "%PDF-1.7";
  const std::string spaced_url_path = dir.path.string() + "/My%20File.pdf";
  testing::LogCapture url_log;
  auto urls = sort_launch_arguments({"prog", "file://" + spaced_url_path, "FILE://localhost" + spaced_url_path + "#page=2",
                                     "file://server.example" + spaced_url_path, "file://" + dir.path.string() + "/none.pdf",
                                     "file:relative.pdf"});
  EXPECT_EQ(urls.files, (std::vector<std::string>{spaced, spaced}));
  EXPECT_EQ(urls.other.size(), 3u);
  EXPECT_EQ(url_log.lines(), (std::vector<std::string>{"⚠️ Not opening a file URL that names no local file: file://"
                                                       "server.example" + spaced_url_path,
                                                       "⚠️ Not opening a file URL that names no local file: "
                                                       "file:relative.pdf"}));
  EXPECT_EQ(local_file_url_path("file:///a/b%2Bc+d.pdf?x=1"), "/a/b+c+d.pdf");
  EXPECT_EQ(local_file_url_path("file://host/a.pdf"), std::nullopt);
  EXPECT_EQ(local_file_url_path("file:///a%00b.pdf"), std::nullopt);

  // A relative path stays as typed for this process, and is joined to a later launch's folder.
  const auto previous = fs::current_path();
  fs::current_path(dir.path);
  EXPECT_EQ(parse_launch_files({"prog", "doc.pdf"}), (std::vector<std::string>{"doc.pdf"}));
  fs::current_path("/");
  EXPECT_TRUE(parse_launch_files({"prog", "doc.pdf"}).empty());
  EXPECT_EQ(parse_launch_files({"prog", "doc.pdf", "/etc/hostname-nope"}, dir.path.string()),
            (std::vector<std::string>{pdf}));
  fs::current_path(previous);
}

TEST(Setup, StartsTheServerAtOnceWithoutLaunchFiles) {
  Harness h;
  EXPECT_EQ(setup(h.app(), h.services, Launch{{"prog", "not-a-file-here"}, nullptr}), std::nullopt);
  EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"provisioning", "build_main_window", "start_backend"}));
}

TEST(Setup, RunsInOrderAndQueuesLaunchFilesAndDeepLinks) {
  TempDir dir;
  const auto pdf = (dir.path / "a.pdf").string();
  std::ofstream(pdf) << "%PDF";
  Harness h;
  const std::vector<std::string> args{"prog", pdf, "nothing-here", "diduzidavez://start/1", pdf};
  velun::plugins::DeepLinkPlugin deep(args);
  deep.initialize(h.app(), {{"desktop", {{"schemes", {"diduzidavez"}}}}});
  h.app().events().listen("main", "deep-link", 1);

  testing::LogCapture log;
  EXPECT_EQ(setup(h.app(), h.services, Launch{args, &deep}), std::nullopt);
  EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"provisioning", "build_main_window with launch files", "add_opened_file " + pdf,
                                                   "add_opened_file " + pdf, "start_backend held for the launch files"}));
  // Later URLs: a batch of two in order; a payload that is not a list of URLs is dropped.
  deep.handle_args({"prog", "diduzidavez://later/a", "x", "diduzidavez://later/b"});
  for (auto bad : {velun::json("diduzidavez://x"), velun::json{{"url", "y"}}, velun::json{1, "diduzidavez://z"}})
    deep.announce(bad);
  h.backend.pump();
  auto lines = log.lines();
  const std::vector<std::string> expected = {
      "🚀 Velun app setup started",
      "📂 Initial file from command line: " + pdf,
      "📂 Initial file from command line: " + pdf,
      "🔗 Dispatching deep link: diduzidavez://start/1",
      "🔍 DEBUG: Setup completed",
      "🔗 Dispatching deep link: diduzidavez://later/a",
      "🔗 Dispatching deep link: diduzidavez://later/b",
  };
  std::vector<std::string> own;
  for (const auto& l : lines)
    if (std::find(expected.begin(), expected.end(), l) != expected.end()) own.push_back(l);
  EXPECT_EQ(own, expected);
  EXPECT_EQ(h.delivered_events(),
            (std::vector<std::string>{R"(main {"event":"deep-link","payload":"diduzidavez://start/1"})",
                                      R"(main {"event":"deep-link","payload":"diduzidavez://later/a"})",
                                      R"(main {"event":"deep-link","payload":"diduzidavez://later/b"})"}));
  EXPECT_EQ(h.backend.focused, "main");
}

TEST(Setup, ProvisioningFailureShowsTheDialogAndExitsWithStatusOne) {
  Harness h;
  h.rec.provisioning_failure = "provisioning file is not valid JSON";
  testing::LogCapture log;
  EXPECT_EQ(setup(h.app(), h.services, Launch{{"prog"}, nullptr}), std::nullopt);
  EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"provisioning"}));  // no window, no server
  EXPECT_TRUE(h.backend.dialogs.empty());                               // shown after setup answered
  h.backend.pump();
  ASSERT_EQ(h.backend.dialogs.size(), 1u);
  EXPECT_EQ(h.backend.dialogs[0].title, "Ludrin Rivor — managed settings error");
  EXPECT_EQ(h.backend.dialogs[0].kind, "error");
  EXPECT_EQ(h.backend.dialogs[0].message,
            "Ludrin Rivor could not apply your managed settings and cannot start.\n\nprovisioning file is not valid "
            "JSON\n\nContact your administrator to correct the provisioning file or restore access to the settings "
            "store, then restart Ludrin Rivor.");
  EXPECT_FALSE(h.backend.exit_code) << "the exit waits for the dialog, which does not hold the loop";
  h.backend.dismiss_dialogs();
  EXPECT_EQ(h.backend.exit_code, 1);
  EXPECT_TRUE(has_line(log.lines(), "⚠️ Failed to apply provisioning file: provisioning file is not valid JSON"));
}

TEST(Setup, MainWindowFailureEndsStartUpBeforeAnythingElse) {
  TempDir dir;
  std::ofstream(dir.path / "a.pdf") << "%PDF";
  Harness h;
  h.rec.build_failure = "no display";
  testing::LogCapture log;
  EXPECT_EQ(setup(h.app(), h.services, Launch{{"prog", (dir.path / "a.pdf").string()}, nullptr}), "no display");
  EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"provisioning", "build_main_window with launch files"}));
  EXPECT_TRUE(has_line(log.lines(), "❌ Failed to build main window: no display"));
}

TEST(RunEvents, ExitCloseDestroyDropAndOpen) {
  Harness h;
  h.backend.labels = {"main", "main-2", "stray"};
  h.backend.urls = {{"main", "velun://localhost/index.html"}, {"stray", "https://example.com/phish"}};
  testing::LogCapture log;

  handle_run_event(h.app(), RunEvent::of(RunEvent::Kind::ExitRequested), h.services);
  handle_run_event(h.app(), RunEvent::of(RunEvent::Kind::WindowCloseRequested, "main"), h.services);
  handle_run_event(h.app(), RunEvent::of(RunEvent::Kind::WindowCloseRequested, "stray"), h.services);
  handle_run_event(h.app(), RunEvent::of(RunEvent::Kind::WindowCloseRequested, "gone"), h.services);
  handle_run_event(h.app(), RunEvent::of(RunEvent::Kind::WindowDestroyed, "main-2"), h.services);
  EXPECT_EQ(h.backend.destroyed, (std::vector<std::string>{"stray"}));
  EXPECT_EQ(h.rec.calls, (std::vector<std::string>{"cleanup_backend", "release main-2"}));

  auto drop = RunEvent::of(RunEvent::Kind::DragDrop, "main-2");
  drop.paths = {"/a/one.pdf", std::string("/a/bad\xff.pdf"), "/a/two.pdf"};
  handle_run_event(h.app(), drop, h.services);
  auto bad_drop = RunEvent::of(RunEvent::Kind::DragDrop, "main");
  bad_drop.paths = {std::string("/\xfe")};
  handle_run_event(h.app(), bad_drop, h.services);

  auto open = RunEvent::of(RunEvent::Kind::Opened);
  open.urls = {"file:///Users/a/My%20File.pdf", "diduzidavez://x", "file:///b.pdf"};
  handle_run_event(h.app(), open, h.services);  // no target answer: "main"
  h.rec.target = "main-2";
  handle_run_event(h.app(), open, h.services);
  open.urls = {"diduzidavez://only"};
  handle_run_event(h.app(), open, h.services);  // nothing to forward

  using Fwd = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(h.rec.forwarded, (Fwd{{"main-2", {"/a/one.pdf", "/a/two.pdf"}},
                                  {"main", {"/Users/a/My File.pdf", "/b.pdf"}},
                                  {"main-2", {"/Users/a/My File.pdf", "/b.pdf"}}}));
  auto lines = log.lines();
  const std::vector<std::string> expected = {
      "🔄 App exit requested, cleaning up...",
      "🔄 Window close requested (will cleanup on actual exit)...",
      "🔄 Window close requested (will cleanup on actual exit)...",
      "🚨 Webview 'stray' is off-app, destroying window directly",
      "🔄 Window close requested (will cleanup on actual exit)...",
      "📂 Files dropped on window 'main-2': [\"/a/one.pdf\", \"/a/bad\xff.pdf\", \"/a/two.pdf\"]",
      "📂 Files dropped on window 'main': [\"/\xfe\"]",
      "📂 Velun file opened event: [\"file:///Users/a/My%20File.pdf\", \"diduzidavez://x\", \"file:///b.pdf\"]",
      "📂 Velun file opened event: [\"file:///Users/a/My%20File.pdf\", \"diduzidavez://x\", \"file:///b.pdf\"]",
      "📂 Velun file opened event: [\"diduzidavez://only\"]",
  };
  EXPECT_EQ(lines, expected);
}

TEST(SecondLaunch, ForwardsExistingFilesOrBringsTheTargetForward) {
  TempDir dir;
  std::ofstream(dir.path / "b.pdf") << "%PDF";
  Harness h;
  h.backend.labels = {"main", "main-3"};
  h.rec.target = "main-3";
  testing::LogCapture log;
  // Relative to the later launch's folder, which is not ours.
  handle_second_launch(h.app(), {"prog", "b.pdf", "missing.pdf"}, dir.path.string(), h.services);
  handle_second_launch(h.app(), {"prog", "missing.pdf"}, dir.path.string(), h.services);
  using Fwd = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(h.rec.forwarded, (Fwd{{"main-3", {(dir.path / "b.pdf").string()}}}));
  EXPECT_EQ(h.backend.focused, "main-3");
  auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "📂 Second instance detected with args: [\"prog\", \"b.pdf\", \"missing.pdf\"]"));
  EXPECT_TRUE(has_line(lines, "📂 Forwarding 1 file(s) to existing window 'main-3'"));

  // No target answer and no "main": nothing is brought forward and nothing fails.
  h.backend.focused.clear();
  h.backend.labels = {"main-3"};
  h.rec.target.reset();
  handle_second_launch(h.app(), {"prog"}, "", h.services);
  EXPECT_EQ(h.backend.focused, "");
}

TEST(DeepLink, EmitsToEveryListenerAndBringsOnlyMainForward) {
  Harness h;
  h.backend.labels = {"main-2"};  // "main" was closed
  h.app().events().listen("main-2", "deep-link", 4);
  dispatch_deep_link(h.app(), "diduzidavez://open/42");
  h.backend.pump();
  EXPECT_EQ(h.delivered_events(),
            (std::vector<std::string>{R"(main-2 {"event":"deep-link","payload":"diduzidavez://open/42"})"}));
  EXPECT_EQ(h.backend.focused, "");
}

}  // namespace
}  // namespace ludrin
