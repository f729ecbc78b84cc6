/*
 * Starts the local server as a child Java process. `start_backend` settles the mode, the bundled
 * runtime and the archive, then `run_vantorel_pdf_jar` prepares folders, arguments and
 * environment, spawns the process and gives its events to a detached monitor thread. Each launch
 * raises a shared generation number, by which a monitor can tell whether its server is still the
 * latest. A delayed start waits in `held_start` until its time is up or it is dropped. Failures
 * travel back as text in an `Outcome`.
 */
#include "src/commands/backend/launch.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "src/commands/backend/archive.hpp"
#include "src/commands/backend/migration.hpp"
#include "src/commands/backend/output.hpp"
#include "src/commands/backend/state.hpp"
#include "src/commands/connection/connection.hpp"
#include "src/state/connection_state.hpp"
#include "src/utils/logging.hpp"
#include "velun/core/system_error.hpp"
#include "src/utils/paths.hpp"
#include "velun/core/app.hpp"
#include "velun/core/process.hpp"
#include "velun/core/resources.hpp"

#ifndef LUDRIN_INSTALLED_RESOURCE_DIR
#define LUDRIN_INSTALLED_RESOURCE_DIR ""
#endif

namespace ludrin::backend {
namespace fs = std::filesystem;
namespace {

// `std::to_string` has no overload for this type. Digits come out lowest first and are put in
// front: 120 gives "0", "20", "120". Zero needs its own answer because the loop would leave the
// text empty.
std::string to_decimal(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string out;
  for (; v; v /= 10) out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

// A folder that already exists is no error, and one that cannot be made does not stop the launch
// here.
void create_folder(const fs::path& dir) {
  std::error_code ignored;
  fs::create_directories(dir, ignored);
}

// A link whose target is missing counts as absent, since `stat` looks at the target.
bool exists_following_links(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

// Shutdown files of earlier launches: every entry named ".backend-stop..." except the new one.
void remove_stale_shutdown_files(const fs::path& work_dir, const fs::path& keep) {
  DIR* dir = ::opendir(work_dir.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(".backend-stop")) continue;
    const fs::path path = work_dir / entry->d_name;
    if (path == keep) continue;
    ::unlink(path.c_str());  // a folder of that name stays
  }
  ::closedir(dir);
}

// Only informs the log: a file that cannot be read or lacks execute permission does not stop the
// launch here.
void log_java_metadata(const fs::path& java) {
  struct stat st{};
  if (::stat(java.c_str(), &st) != 0) return;
  add_log("🔍 Java executable permissions: " + permission_text(st.st_mode));
  char mode[32];
  // The whole mode word is printed, file type included, so a regular file with permissions 755
  // shows as "0o100755".
  std::snprintf(mode, sizeof mode, "0o%o", static_cast<unsigned>(st.st_mode));
  add_log(std::string("🔍 Java executable mode: ") + mode);
  // One execute bit, for owner, group or others, is enough to avoid the warning.
  if ((st.st_mode & 0111) == 0) add_log("⚠️ Java executable may not have execute permissions");
}

void log_jar_metadata(const fs::path& jar) {
  struct stat st{};
  if (::stat(jar.c_str(), &st) != 0) {
    add_log("⚠️ Cannot read JAR file metadata");
    return;
  }
  add_log("📦 JAR file size: " + std::to_string(static_cast<unsigned long long>(st.st_size)) + " bytes");
}

// The connection mode of the managed `AppConnectionState`, read under its lock ("saas" when
// there is no application, as in tools that run the sequence alone).
Outcome app_connection_mode(velun::AppHandle* app) {
  auto* state = app ? app->try_state<AppConnectionState>() : nullptr;
  if (!state) return {true, "saas"};
  std::lock_guard lock(state->mutex);
  return {true, std::string(json_name(state->state.mode))};
}

// Logs the message and returns it, so a caller that passes this result on must not log it again.
Outcome fail(std::string message) {
  add_log(message);
  return {false, std::move(message)};
}

}  // namespace

LaunchHost default_launch_host() {
  LaunchHost host;
  host.resource_dir = [] {
    auto found = velun::resource_dir(LUDRIN_INSTALLED_RESOURCE_DIR);
    return found.error.empty() ? Outcome{true, found.path.string()} : Outcome{false, found.error};
  };
  return host;
}

// Built on first use and handed out by reference, so a replaced function applies to later starts.
// No lock guards it: replace functions before a start runs.
LaunchHost& launch_host() {
  static LaunchHost host = default_launch_host();
  return host;
}

std::string permission_text(unsigned mode) {
  static constexpr char kLetters[] = "rwxrwxrwx";
  std::string out;
  // The mask moves from the owner's read bit (0400) down to the execute bit of others (0001), so
  // 0640 gives "rw-r-----". Higher bits, such as the file type, are ignored.
  for (int bit = 0; bit < 9; ++bit) out += (mode & (0400u >> bit)) ? kLetters[bit] : '-';
  return out;
}

std::string shutdown_file_name(long pid, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since = now.time_since_epoch();
  unsigned __int128 millis = 0;
  if (since.count() >= 0) {
    const auto secs = duration_cast<seconds>(since);
    const auto nanos = duration_cast<nanoseconds>(since - secs);
    // Whole seconds and the rest are added separately: 1.234567 s gives 1 * 1000 + 234 = 1234, the
    // fraction of a millisecond being cut off.
    millis = static_cast<unsigned __int128>(secs.count()) * 1000 + static_cast<unsigned>(nanos.count()) / 1000000;
  }
  return ".backend-stop-" + std::to_string(pid) + "-" + to_decimal(millis);
}

std::vector<std::string> server_arguments(const fs::path& log_dir, const fs::path& jar, bool login_agreement) {
  // Port 0 lets the system choose a free port, so the real one is known only when the server
  // announces it in its output.
  std::vector<std::string> args = {
      "-Xmx2g",
      "-DBROWSER_OPEN=false",
      "-DVANTOREL_PDF_VELUN_MODE=true",
      "-Dlogging.file.path=" + log_dir.string(),
      "-Dlogging.file.name=vantorel-pdf.log",
      "-Dserver.port=0",
      "-Dserver.forward-headers-strategy=none",
      "-Dsecurity.enableLogin=false",
      "-Dsecurity.csrfDisabled=true",
  };
  if (login_agreement) args.push_back("-Dlegal.loginAgreement.enabled=true");
  // The build's archive of the server's preloaded classes, when it lies beside the server archive. The
  // runtime checks it against the server archive and itself and, when it no longer matches, starts
  // without it (with a warning line); it never stops the start.
  std::error_code ec;
  // Only the last extension changes, so dots in the version survive: "vantorel-pdf-2.1.0.jar"
  // gives "vantorel-pdf-2.1.0.jsa".
  const fs::path class_data = fs::path(jar).replace_extension(".jsa");
  if (fs::is_regular_file(class_data, ec)) args.push_back("-XX:SharedArchiveFile=" + class_data.string());
  // Java reads what follows the archive path as arguments of the program, so new Java options must
  // be added above this line.
  args.push_back("-jar");
  args.push_back(jar.string());
  return args;
}

Outcome find_bundled_jre(const fs::path& resource_dir) {
  const fs::path java = resource_dir / "runtime" / "jre" / "bin" / "java";
  if (!exists_following_links(java)) return fail("❌ Bundled JRE not found at: " + velun::quoted_path(java.string()));
  add_log("✅ Found bundled JRE: " + velun::quoted_path(java.string()));
  return {true, java.string()};
}

EnvPairs bundled_ocr_env(const fs::path&) { return {}; }

// The order matters: folders and old files are settled before the server can use them, the
// shutdown file is published before the process exists, and the monitor starts last. Success means
// that the process was spawned, not that it is ready; its port arrives later through the monitor.
Outcome run_vantorel_pdf_jar(const fs::path& java, const fs::path& jar, const EnvPairs& extra_env,
                             velun::AppHandle* app) {
  const fs::path app_data = paths::app_data_dir();
  const fs::path config_dir = app_data / "configs";
  const fs::path log_dir = app_data / "logs";
  const fs::path& work_dir = app_data;
  const fs::path legacy = app_data / "workspace";

  for (const auto& dir : {app_data, log_dir, work_dir, config_dir}) create_folder(dir);
  // Done before the spawn, so that files are not replaced under a running server.
  if (exists_following_links(legacy)) migrate_legacy_workspace(app_data);

  add_log("📁 App data directory: " + app_data.string());
  add_log("📁 Log directory: " + log_dir.string());
  add_log("📁 Working directory: " + work_dir.string());
  add_log("📁 Config directory: " + config_dir.string());

  // A function set in the launch host wins over the application's setting; with neither, the
  // option stays off.
  const bool login_agreement = launch_host().login_agreement_enabled ? launch_host().login_agreement_enabled()
                                                                     : app && login_agreement_enabled(*app);
  const auto args = server_arguments(log_dir, jar, login_agreement);
  const std::string pid = std::to_string(::getpid());
  add_log("🔧 Equivalent command: VELUN_PARENT_PID=" + pid + " \"" + java.string() + "\" " + joined(args));
  add_log("📁 Backend logs will be in: " + log_dir.string());
  log_java_metadata(java);
  log_jar_metadata(jar);

  // Process id and time together keep this launch's file apart from those of earlier ones, which
  // the next call removes.
  const fs::path shutdown_file = work_dir / shutdown_file_name(::getpid(), std::chrono::system_clock::now());
  remove_stale_shutdown_files(work_dir, shutdown_file);
  {
    auto& slot = BACKEND_SHUTDOWN_FILE();
    std::lock_guard lock(slot.mutex);
    // The slot and the environment variable below must name the same file, or a stop request would
    // miss the server.
    slot.path = shutdown_file;
  }

  velun::child::Command command;
  command.program = java;
  command.args = args;
  command.working_dir = work_dir;
  command.env = {
      {"VELUN_PARENT_PID", pid},
      {"VANTOREL_PDF_CONFIG_DIR", config_dir.string()},
      {"VANTOREL_PDF_LOG_DIR", log_dir.string()},
      {"VANTOREL_PDF_WORK_DIR", work_dir.string()},
      {"VANTOREL_PDF_SHUTDOWN_FILE", shutdown_file.string()},
  };
  command.env.insert(command.env.end(), extra_env.begin(), extra_env.end());

  // A new launch: the previous server's port is no longer handed out, and its monitor no
  // longer touches the state from here on.
  const std::uint64_t generation = ++BACKEND_GENERATION();
  {
    auto& port = BACKEND_PORT();
    // The generation has to rise before this reset. An older monitor checks it under the same
    // lock, so its late port is either stored first and cleared here, or refused.
    std::lock_guard lock(port.mutex);
    port.port.reset();
  }

  add_log("⚙️ Starting backend with bundled JRE...");
  auto spawned = velun::child::spawn(command);
  // No handle is stored and no monitor started on this path, and the port stays cleared.
  if (spawned.error != 0) return fail("❌ Failed to spawn sidecar: " + velun::os_error_text(spawned.error));

  {
    auto& process = BACKEND_PROCESS();
    // The exit flag and the handle change together under the lock that `record_termination` takes.
    // The monitor starts only afterwards, so even a server that ends at once finds its handle
    // stored and can clear it.
    std::lock_guard lock(process.mutex);
    BACKEND_EXITED() = false;
    process.handle = ServerHandle{std::move(spawned.child), generation};
  }
  add_log("✅ Backend started with bundled JRE, monitoring output...");
  // The monitor owns the event stream and lives as long as the server; it gets a thread of
  // its own rather than holding a worker of the pool for the server's whole life.
  std::thread([events = std::move(spawned.events), generation] {
    monitor_backend_output([&] { return events->next(); }, generation);
  }).detach();
  return {true, {}};
}

namespace {

// The setup's start while it waits: dropped (and woken) when the server is started elsewhere first or
// the application ends.
struct HeldStart {
  std::condition_variable woken;
  // Read and written under `held_mutex`, the mutex the waiting task sleeps on.
  bool dropped = false;
};

std::mutex held_mutex;
// The start now waiting, or null. The task holds a second reference, so the condition variable
// outlives the reset of this slot.
std::shared_ptr<HeldStart> held_start;

void drop_held_start() {
  std::lock_guard lock(held_mutex);
  if (!held_start) return;
  held_start->dropped = true;
  held_start->woken.notify_all();
  held_start.reset();
}

}  // namespace

// Reaches only a start that is still waiting; one whose hold has run out goes on.
void cancel_background_start() { drop_held_start(); }

Outcome start_backend(velun::AppHandle* app) {
  // A direct start replaces the waiting one. A background start has already emptied the slot when
  // it gets here, so it does not drop itself.
  drop_held_start();
  add_log("🚀 start_backend() called - Attempting to start backend with bundled JRE...");
  const Outcome mode = launch_host().connection_mode ? launch_host().connection_mode() : app_connection_mode(app);
  if (!mode.ok) return fail("❌ Failed to access connection state: " + mode.text);
  // The mode changes only the log text: the server is started in each of them.
  if (mode.text == "local") add_log("💻 Running in Local-only mode - starting local backend");
  else if (mode.text == "selfhosted")
    add_log("🌐 Running in Self-Hosted mode - starting local backend (for hybrid execution support)");
  else add_log("☁️ Running in SaaS mode - starting local backend");

  // A refusal is answered as a success with its own text. The guard below does not exist yet, so
  // this way out leaves the starting flag alone.
  if (auto refusal = check_backend_status()) return {true, *refusal};
  // From here on every way out clears the starting flag.
  struct ClearOnExit {
    ~ClearOnExit() { reset_starting_flag(); }
  } clear_on_exit;

  const Outcome resources = launch_host().resource_dir();
  if (!resources.ok) return fail("❌ Failed to get resource directory: " + resources.text);
  const fs::path resource_dir = resources.text;
  add_log("🔍 Resource directory: " + velun::quoted_path(resource_dir.string()));

  const Outcome java = find_bundled_jre(resource_dir);
  if (!java.ok) return java;
  const JarLookup jar = find_vantorel_jar(resource_dir);
  // `find_vantorel_jar` has logged this error already; `fail` would log it twice.
  if (!jar.error.empty()) return {false, jar.error};

  add_log("📦 Found JAR file: " + velun::quoted_path(jar.path.string()));
  add_log("📦 Normalized JAR path: " + velun::quoted_path(jar.path.string()));
  add_log("📦 Normalized Java path: " + velun::quoted_path(java.text));

  const EnvPairs ocr_env = bundled_ocr_env(resource_dir);
  add_log("🔍 No bundled OCR engine; the backend will look for tesseract on PATH");

  const Outcome launched = run_vantorel_pdf_jar(java.text, jar.path, ocr_env, app);
  if (!launched.ok) return launched;

  // Cleared ahead of the guard so that the next log line is true when written.
  reset_starting_flag();
  add_log("✅ Backend startup sequence completed, starting flag cleared");
  return {true, "Backend startup initiated successfully with bundled JRE"};
}

// Without a positive hold the task starts the server at once and cannot be dropped. `app` is
// captured by reference and must outlive the task.
void start_backend_in_background(velun::AppHandle& app, std::chrono::milliseconds hold) {
  std::shared_ptr<HeldStart> mine;
  if (hold.count() > 0) {
    mine = std::make_shared<HeldStart>();
    // Called before the lock is taken, because it locks the same mutex, which is not recursive.
    drop_held_start();
    std::lock_guard lock(held_mutex);
    held_start = mine;
  }
  app.spawn([&app, hold, mine] {
    if (mine) {
      std::unique_lock lock(held_mutex);
      // The condition is tested before sleeping, so a drop that came before the task ran is
      // noticed, and a spurious wake-up does not end the hold early.
      mine->woken.wait_for(lock, hold, [&mine] { return mine->dropped; });
      if (mine->dropped) return;
      // From here a drop no longer reaches this start. The lock must end with this block, since
      // `start_backend` locks `held_mutex` again.
      held_start.reset();
    }
    add_log("🚀 Starting bundled backend in background");
    const Outcome result = start_backend(&app);
    if (!result.ok) add_log("⚠️ Backend start failed: " + result.text);
  });
}

}  // namespace ludrin::backend
