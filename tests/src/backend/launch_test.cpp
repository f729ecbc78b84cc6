/*
 * Runs the server's life from start to stop, kill, restart and failed start, with a fake java
 * program that records its working directory, arguments and environment. launch_host() supplies
 * the resource folder, connection mode and login agreement, and behave() sets what the fake does,
 * so both must be set before the start they are meant for. start_backend answers once the process
 * is spawned; the port and the exit become known later, so the tests poll for them with port_is
 * and wait_for. The process slot, the shutdown file path and the log are shared state that the
 * tests read back to check each step.
 */
#include "src/commands/backend/launch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "src/commands/backend/output.hpp"
#include "src/commands/connection/settings.hpp"
#include "src/lib/commands.hpp"
#include "src/state/connection_state.hpp"
#include "velun/plugins/store.hpp"
#include "tests/src/backend/support.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::backend {
namespace {
using namespace std::chrono_literals;
using testing::logged;
using testing::read_file;
using testing::wait_for;
using testing::write_file;
namespace fs = std::filesystem;

class Launch : public testing::BackendTest {
 protected:
  fs::path app_data() const { return paths::app_data_dir(); }
  // Polls until the published port equals the wanted one. With nullopt it succeeds at once if no
  // port was ever published, so it proves a clearing only after a port has been seen.
  bool port_is(std::optional<std::uint16_t> port) {
    return wait_for([&] { return get_backend_port() == port; });
  }
};

TEST_F(Launch, CommandsStartTheServerExactlyAsSpecifiedAndHandOutItsPort) {
  velun::testing::FakeBackend fake;
  velun::Builder builder;
  builder.commands(register_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), fake);

  // Before a server has announced its port, the command answers with null and not with an error.
  EXPECT_EQ(velun::testing::call(rt, fake, "get_backend_port").value(), nullptr);
  auto reply = velun::testing::call(rt, fake, "start_backend");
  ASSERT_FALSE(reply.is_error()) << reply.message();
  EXPECT_EQ(reply.value(), "Backend startup initiated successfully with bundled JRE");

  const std::string pid = std::to_string(::getpid());
  const fs::path data = app_data();
  const fs::path java = bin / "java", jar = resources / "libs" / "vantorel-pdf-1.0.0.jar";
  const auto stop_file = shutdown_file();
  ASSERT_TRUE(stop_file);
  EXPECT_EQ(stop_file->parent_path(), data);
  // The name holds this process's pid and the start time in milliseconds, a number that has had 13
  // digits since 2001.
  EXPECT_TRUE(std::regex_match(stop_file->filename().string(), std::regex("\\.backend-stop-" + pid + "-[0-9]{13,}")));
  EXPECT_FALSE(fs::exists(*stop_file)) << "the request file is only written by the stop";

  // The whole record is compared, order included. The options must stand before -jar, because java
  // hands everything after the archive to the program. Port 0 lets the system pick a free port,
  // which is why the real one has to come back from the server.
  const std::vector<std::string> expected = {
      "cwd=" + data.string(),
      "arg=-Xmx2g",
      "arg=-DBROWSER_OPEN=false",
      "arg=-DVANTOREL_PDF_VELUN_MODE=true",
      "arg=-Dlogging.file.path=" + (data / "logs").string(),
      "arg=-Dlogging.file.name=vantorel-pdf.log",
      "arg=-Dserver.port=0",
      "arg=-Dserver.forward-headers-strategy=none",
      "arg=-Dsecurity.enableLogin=false",
      "arg=-Dsecurity.csrfDisabled=true",
      "arg=-jar",
      "arg=" + jar.string(),
      "VELUN_PARENT_PID=" + pid,
      "VANTOREL_PDF_CONFIG_DIR=" + (data / "configs").string(),
      "VANTOREL_PDF_LOG_DIR=" + (data / "logs").string(),
      "VANTOREL_PDF_WORK_DIR=" + data.string(),
      "VANTOREL_PDF_SHUTDOWN_FILE=" + stop_file->string(),
  };
  EXPECT_EQ(launch_record(), expected);
  for (const char* dir : {"logs", "configs"}) EXPECT_TRUE(fs::is_directory(data / dir)) << dir;

  ASSERT_TRUE(port_is(4711));
  EXPECT_EQ(velun::testing::call(rt, fake, "get_backend_port").value(), 4711);

  // Only the presence of each line is checked, not the order. The mode 0o100755 is the
  // regular-file bit 0100000 plus the permissions 0755.
  for (const std::string& line : std::vector<std::string>{
           "🚀 start_backend() called - Attempting to start backend with bundled JRE...",
           "☁️ Running in SaaS mode - starting local backend",
           "🔍 Resource directory: \"" + resources.string() + "\"",
           "✅ Found bundled JRE: \"" + java.string() + "\"",
           "📦 Found JAR file: \"" + jar.string() + "\"",
           "📁 Working directory: " + data.string(),
           "🔧 Equivalent command: VELUN_PARENT_PID=" + pid + " \"" + java.string() +
               "\" -Xmx2g -DBROWSER_OPEN=false -DVANTOREL_PDF_VELUN_MODE=true -Dlogging.file.path=" +
               (data / "logs").string() +
               " -Dlogging.file.name=vantorel-pdf.log -Dserver.port=0 -Dserver.forward-headers-strategy=none "
               "-Dsecurity.enableLogin=false -Dsecurity.csrfDisabled=true -jar " + jar.string(),
           "🔍 Java executable permissions: rwxr-xr-x",
           "🔍 Java executable mode: 0o100755",
           "📦 JAR file size: 16 bytes",
           "🔍 No bundled OCR engine; the backend will look for tesseract on PATH",
           "✅ Backend started with bundled JRE, monitoring output...",
           "✅ Backend startup sequence completed, starting flag cleared",
           "🎉 Backend started on port: 4711",
       })
    EXPECT_TRUE(logged(line)) << line;

  // a second start while it runs does nothing
  EXPECT_EQ(velun::testing::call(rt, fake, "start_backend").value(), "Backend already running");
  // The reply alone would not prove it: the launch count shows that no second process was spawned.
  EXPECT_EQ(launches().size(), 1u);
}

TEST_F(Launch, TheCommandTakesTheConnectionModeAndLoginAgreementFromTheApplication) {
  // Nothing set on the launch host: what provisioning stored reaches the server launch.
  velun::testing::FakeBackend fake;
  velun::Builder builder;
  const fs::path store_dir = root / "store";
  // The store and the connection state have to be registered before the runtime is built, since
  // the lines below and the start command look them up through the application.
  builder.plugin(std::make_unique<velun::store::StorePlugin>([store_dir] { return std::optional<fs::path>(store_dir); }))
      .manage<AppConnectionState>()
      .commands(register_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), fake);
  rt.app().state<AppConnectionState>().state.mode = ConnectionMode::Local;
  settings::open(rt.app()).store->set("login_agreement_enabled", true);

  auto reply = velun::testing::call(rt, fake, "start_backend");
  ASSERT_FALSE(reply.is_error()) << reply.message();
  auto record = launch_record();
  ASSERT_GE(record.size(), 12u);
  // Entry 0 is the working directory and entries 1 to 9 are the fixed options, so an optional one
  // lands at 10 and moves -jar to 11. The size check above keeps these indexes in range.
  EXPECT_EQ(record[10], "arg=-Dlegal.loginAgreement.enabled=true");
  EXPECT_TRUE(logged("💻 Running in Local-only mode - starting local backend"));
}

TEST_F(Launch, LoginAgreementModeLinesAndStaleShutdownFiles) {
  launch_host().login_agreement_enabled = [] { return true; };
  // An Outcome carries its value in the text when ok is true, and the cause of the failure when it
  // is false.
  launch_host().connection_mode = [] { return Outcome{true, "selfhosted"}; };
  fs::create_directories(app_data());
  // The start clears out plain files whose names begin with .backend-stop, whatever pid or ending
  // follows, even .backend-stopper. A folder with such a name stays.
  write_file(app_data() / ".backend-stop-1-1700000000000", "stop");
  write_file(app_data() / ".backend-stop-anything", "");
  write_file(app_data() / ".backend-stopper", "");
  write_file(app_data() / "keep.txt", "");
  fs::create_directories(app_data() / ".backend-stop-folder");
  ::chmod(fs::path(bin / "java").c_str(), 0644 | 0100);

  EXPECT_TRUE(start_backend().ok);
  auto record = launch_record();
  ASSERT_GE(record.size(), 13u);
  EXPECT_EQ(record[9], "arg=-Dsecurity.csrfDisabled=true");
  EXPECT_EQ(record[10], "arg=-Dlegal.loginAgreement.enabled=true");
  EXPECT_EQ(record[11], "arg=-jar");
  EXPECT_TRUE(logged("🌐 Running in Self-Hosted mode - starting local backend (for hybrid execution support)"));
  // 0644 | 0100 gives 0744: the owner may execute the runtime, which is enough for the start to
  // succeed.
  EXPECT_TRUE(logged("🔍 Java executable mode: 0o100744"));

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(app_data())) left.push_back(e.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before the comparison. The new
  // start's own shutdown file is absent because only a stop writes it.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".backend-stop-folder", "configs", "keep.txt", "logs"}));
}

TEST_F(Launch, AClassArchiveBesideTheServerArchiveIsHandedToTheRuntimeBeforeTheJar) {
  // What lies at "<server archive name>.jsa" decides; anything but a file leaves the command as it was.
  const fs::path jsa = resources / "libs" / "vantorel-pdf-1.0.0.jsa";
  const std::string option = "arg=-XX:SharedArchiveFile=" + jsa.string();
  struct Case {
    const char* what;
    std::function<void()> place;
    bool handed;
  };
  const std::vector<Case> cases = {
      {"nothing there", [] {}, false},
      {"a file", [&] { write_file(jsa, "archive"); }, true},
      {"a folder of that name", [&] { fs::create_directories(jsa); }, false},
      {"a link to nothing", [&] { fs::create_symlink(resources / "gone.jsa", jsa); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty place. For a link this removes the link itself and not what it
    // points to, so the dangling one goes too.
    fs::remove_all(jsa);
    c.place();
    const auto args = server_arguments(root / "logs", resources / "libs" / "vantorel-pdf-1.0.0.jar", false);
    const auto jar = std::find(args.begin(), args.end(), "-jar");
    ASSERT_NE(jar, args.end());
    // Nine fixed options, -jar and the archive path make 11; the class archive option makes 12.
    EXPECT_EQ(args.size(), c.handed ? 12u : 11u);
    // The record puts "arg=" before each argument, but server_arguments returns them bare, so the
    // four characters are cut off. The option must be the one directly before -jar.
    if (c.handed) EXPECT_EQ(*(jar - 1), option.substr(4));
    else EXPECT_EQ(std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("-XX:"); }), 0);
  }
  // Through the whole start: the running server gets it and still hands out its port.
  fs::remove_all(jsa);
  write_file(jsa, "archive");
  ASSERT_TRUE(start_backend().ok);
  const auto record = launch_record();
  ASSERT_GE(record.size(), 13u);
  EXPECT_EQ(record[10], option);
  EXPECT_EQ(record[11], "arg=-jar");
  EXPECT_TRUE(port_is(4711));
}

TEST_F(Launch, TwoRacingStartsSpawnOneServer) {
  // Hold the winner between its claim and its spawn so both calls overlap.
  launch_host().resource_dir = [this] {
    std::this_thread::sleep_for(300ms);
    return Outcome{true, resources.string()};
  };
  // Each thread writes only its own result, and both are read after the joins, so no lock is
  // needed.
  Outcome a, b;
  std::thread ta([&] { a = start_backend(); });
  std::thread tb([&] { b = start_backend(); });
  ta.join();
  tb.join();
  std::vector<std::string> texts = {a.text, b.text};
  // Either thread may win, so the texts are sorted to make the comparison independent of that. The
  // loser's answer counts as a success too.
  std::sort(texts.begin(), texts.end());
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_EQ(texts, (std::vector<std::string>{"Backend startup already in progress",
                                             "Backend startup initiated successfully with bundled JRE"}));
  EXPECT_TRUE(logged("⚠️ Backend already starting, skipping duplicate start"));
  ASSERT_TRUE(port_is(4711));
  EXPECT_EQ(launches().size(), 1u);
  // With the start finished the answer changes: "in progress" comes from the claim, "already
  // running" from the process that is now held.
  EXPECT_EQ(start_backend().text, "Backend already running");
  EXPECT_TRUE(logged("⚠️ Backend process already running, skipping start"));
}

TEST_F(Launch, TheSetupsHeldStartWaitsAndGivesWayToThePageOrTheEnd) {
  // Tells whether a held start really ran since the given mark. Each case sets its own mark,
  // because the log keeps the lines of the earlier ones.
  const auto started_in_background = [](const std::string& marker) {
    const auto lines = testing::logged_since(marker);
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("🚀 Starting bundled backend in background") != std::string::npos;
    });
  };
  velun::testing::FakeBackend fake;
  // Declared outside the block because the time is read again only after the runtime has been
  // destroyed.
  std::chrono::steady_clock::time_point ending;
  {
    velun::Runtime rt(velun::Builder{}, velun::testing::test_context(), fake);

    // Nobody else starts the server: the held start runs once its time is over.
    testing::mark_log("alone");
    start_backend_in_background(rt.app(), 400ms);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(launches().empty()) << "started before its hold was over";
    ASSERT_TRUE(port_is(4711));
    EXPECT_EQ(launches().size(), 1u);
    EXPECT_TRUE(started_in_background("alone"));
    // Frees the process slot for the next case. The launch count is not reset, so that case
    // expects 2.
    cleanup_backend(500ms);

    // The page starts it first: the held start is dropped, the server spawned once.
    testing::mark_log("page first");
    start_backend_in_background(rt.app(), 400ms);
    EXPECT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
    // 700ms is well past the 400ms hold, so a held start that had not been dropped would have
    // shown itself by now.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(launches().size(), 2u);
    EXPECT_FALSE(started_in_background("page first"));
    cleanup_backend(500ms);

    // The application ends while it waits: nothing starts, and its worker is free at once (the runtime's
    // end below waits for it).
    testing::mark_log("ending");
    ending = std::chrono::steady_clock::now();
    // The 30s hold is far above the 5s limit checked below: a worker that slept through its hold
    // would make the runtime's end take too long and fail the test.
    start_backend_in_background(rt.app(), 30s);
    cleanup_backend(500ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s);
  EXPECT_FALSE(started_in_background("ending"));
  EXPECT_EQ(launches().size(), 2u);
}

TEST_F(Launch, GracefulStopThroughTheShutdownFile) {
  ASSERT_TRUE(start_backend().ok);
  ASSERT_TRUE(port_is(4711));
  const auto stop_file = *shutdown_file();
  pid_t pid;
  {
    // The pid is read under the lock and before the stop, since the slot no longer holds a process
    // afterwards.
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    pid = BACKEND_PROCESS().handle->child->pid();
  }
  const auto begin = std::chrono::steady_clock::now();
  cleanup_backend(5s);
  // Returning well before the 5s limit shows that the server ended on the request and that the
  // stop did not wait out its time.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ(read_file(stop_file), "stop");
  const std::string p = std::to_string(pid);
  EXPECT_TRUE(logged("App shutting down, stopping backend (PID: " + p + ")"));
  EXPECT_TRUE(logged("Backend (PID: " + p + ") stopped gracefully"));
  EXPECT_TRUE(logged("💀 Backend terminated with code: Some(0)"));
  EXPECT_TRUE(slot_empty());
  EXPECT_TRUE(port_is(std::nullopt));
  EXPECT_EQ(shutdown_file(), stop_file) << "the stored path stays";

  // nothing held any more: the second call writes and logs nothing
  fs::remove(stop_file);
  testing::mark_log("second");
  cleanup_backend(5s);
  EXPECT_TRUE(testing::logged_since("second").empty());
  EXPECT_FALSE(fs::exists(stop_file));
}

TEST_F(Launch, AServerIgnoringTheRequestIsKilledAfterTheLimit) {
  // This server announces its port but does not react to the shutdown file, so only the time limit
  // can end it.
  behave("ignore 4712");
  ASSERT_TRUE(start_backend().ok);
  ASSERT_TRUE(port_is(4712));
  pid_t pid;
  {
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    pid = BACKEND_PROCESS().handle->child->pid();
  }
  const auto begin = std::chrono::steady_clock::now();
  cleanup_backend(300ms);
  const auto waited = std::chrono::steady_clock::now() - begin;
  // The stop must grant the full 300ms before it kills, and then return soon after.
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(logged("Backend (PID: " + std::to_string(pid) + ") did not stop in time, killing"));
  // The exit may be noted only after cleanup_backend has returned, so it is polled. A process
  // killed by a signal has no exit code, hence None in the log line.
  EXPECT_TRUE(wait_for([] { return BACKEND_EXITED().load(); }));
  EXPECT_TRUE(wait_for([] { return logged("💀 Backend terminated with code: None"); }));
  EXPECT_TRUE(port_is(std::nullopt));
  // the slot is free again at once
  behave("serve 4713");
  EXPECT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
  EXPECT_TRUE(port_is(4713));
}

TEST_F(Launch, AServerThatEndsByItselfCanBeStartedAgain) {
  behave("noise 4720");
  ASSERT_TRUE(start_backend().ok);
  ASSERT_TRUE(port_is(4720));
  EXPECT_TRUE(wait_for([] { return logged("🚨 CRITICAL: Port 8080 is already in use by another process!"); }));
  // A byte that is not valid UTF-8 reaches the log as the replacement character U+FFFD, whose
  // encoding is EF BF BD.
  EXPECT_TRUE(logged("📤 Backend: bad byte \xEF\xBF\xBD here"));
  write_file(*shutdown_file(), "stop");  // the server goes away on its own, nobody called the stop
  EXPECT_TRUE(wait_for([] { return slot_empty() && BACKEND_EXITED(); }));
  EXPECT_TRUE(port_is(std::nullopt)) << "a dead server's port is handed out";

  behave("exit 3");
  // The start reports success although the server ends at once with code 3: its answer covers the
  // spawn and not what the server does later.
  EXPECT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
  EXPECT_TRUE(wait_for([] { return logged("💀 Backend terminated with code: Some(3)"); }));
  // Without this wait the next start could still find the old process in the slot and answer that
  // it is already running.
  EXPECT_TRUE(wait_for([] { return slot_empty(); }));

  behave("serve 4721");
  EXPECT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
  EXPECT_TRUE(port_is(4721));
  EXPECT_EQ(launches().size(), 3u);
}

TEST_F(Launch, FailedStartsReportTheCauseAndReleaseTheClaim) {
  // no resource folder
  launch_host().resource_dir = [] { return Outcome{false, "nowhere"}; };
  auto r = start_backend();
  EXPECT_EQ(r.text, "❌ Failed to get resource directory: nowhere");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(logged(r.text));
  // Each cause is undone before the next one is set up, so that every failure has a single reason.
  launch_host().resource_dir = [this] { return Outcome{true, resources.string()}; };

  // connection state unreadable: nothing claimed
  launch_host().connection_mode = [] { return Outcome{false, "poisoned"}; };
  EXPECT_EQ(start_backend().text, "❌ Failed to access connection state: poisoned");
  launch_host().connection_mode = [] { return Outcome{true, "local"}; };

  // no archive
  fs::rename(resources / "libs" / "vantorel-pdf-1.0.0.jar", resources / "libs" / "server.jar");
  // Under the name server.jar the archive no longer matches, though the file is still in the
  // folder. Renaming it back restores the setup.
  EXPECT_EQ(start_backend().text, "No backend JAR found in libs directory.");
  fs::rename(resources / "libs" / "server.jar", resources / "libs" / "vantorel-pdf-1.0.0.jar");

  // a runtime that cannot be run: the shutdown file is named, no handle is kept
  ::chmod((bin / "java").c_str(), 0644);
  r = start_backend();
  // Without an execute bit the file is found but the spawn is refused, so the error is the
  // system's own and differs from that of a missing runtime.
  EXPECT_EQ(r.text, "❌ Failed to spawn sidecar: Permission denied (os error 13)");
  EXPECT_TRUE(logged("⚠️ Java executable may not have execute permissions"));
  EXPECT_TRUE(shutdown_file().has_value());
  EXPECT_TRUE(slot_empty());

  // no runtime at all
  fs::remove(bin / "java");
  r = start_backend();
  EXPECT_EQ(r.text, "❌ Bundled JRE not found at: \"" + (bin / "java").string() + "\"");
  EXPECT_TRUE(logged("💻 Running in Local-only mode - starting local backend"));

  // every failure released the claim: the next start goes through
  fs::copy_file(LUDRIN_FAKE_JAVA, bin / "java");
  // copy_file carries the permission bits over, so the restored runtime is executable without a
  // chmod.
  EXPECT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
  EXPECT_TRUE(port_is(4711));
}

TEST(ShutdownFile, NameUsesPidAndMillisAndZeroBeforeTheEpoch) {
  using namespace std::chrono;
  // The extra 999 microseconds are cut off and not rounded up, so the name ends in 123 and not in
  // 124.
  EXPECT_EQ(shutdown_file_name(42, system_clock::time_point(milliseconds(1700000000123) + microseconds(999))),
            ".backend-stop-42-1700000000123");
  // Five seconds before the epoch would be -5000 milliseconds; the name gets 0, so it never holds
  // a negative number.
  EXPECT_EQ(shutdown_file_name(42, system_clock::time_point(-seconds(5))), ".backend-stop-42-0");
  // The file-type bits are left out of the text; 0750 alone gives rwxr-x---.
  EXPECT_EQ(permission_text(0100750), "rwxr-x---");
}

TEST(ShutdownFile, TheRequestNeverFollowsASymbolicLink) {
  // The pid in the folder name keeps test processes that run at the same time apart.
  auto dir = fs::temp_directory_path() / ("ludrin-stopfile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / ".backend-stop-1-2");
  // The request is refused at the link, so the file it points to keeps its content.
  EXPECT_EQ(write_shutdown_request(dir / ".backend-stop-1-2"), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(dir / "victim"), "precious");

  // The old content is longer than "stop", so a write that did not truncate the file would leave a
  // tail behind.
  write_file(dir / ".backend-stop-3-4", "older and longer content");
  EXPECT_EQ(write_shutdown_request(dir / ".backend-stop-3-4"), "");
  EXPECT_EQ(read_file(dir / ".backend-stop-3-4"), "stop");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ludrin::backend
