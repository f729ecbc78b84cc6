#include "src/lib/run.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "src/commands/file_drop/file_drop.hpp"
#include "src/commands/file_drop/gtk_capture.hpp"
#include "src/commands/print/gtk_print.hpp"
#include "src/commands/watcher/watcher.hpp"
#include "src/directory_drop/directory_drop.hpp"
#include "src/lib/commands.hpp"
#include "src/lib/embedded_assets.hpp"
#include "src/lib/navigation.hpp"
#include "src/lib/process_args.hpp"
#include "src/lib/run_events.hpp"
#include "src/lib/setup.hpp"
#include "src/state/connection_state.hpp"
#include "src/utils/paths.hpp"
#include "velun/core/compositing.hpp"
#include "velun/gtk/application.hpp"
#include "velun/plugins/deep_link.hpp"
#include "velun/plugins/dialog.hpp"
#include "velun/plugins/fs.hpp"
#include "velun/plugins/http.hpp"
#include "velun/plugins/log.hpp"
#include "velun/plugins/shell.hpp"
#include "velun/plugins/single_instance.hpp"
#include "velun/plugins/updater.hpp"
#include "velun/plugins/store.hpp"
#include "velun/plugins/window_state.hpp"

namespace ludrin {
namespace {

std::vector<std::string> g_args;

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr int kTeardownGraceSeconds = 5;
// Linux limits thread names to 15 bytes; the thread carries the start of the full name.
constexpr const char* kContextThreadName = "generated velun context creation";

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  std::optional<velun::Context> context;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  std::string name(kContextThreadName);
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  try {
    if (config::kTestHooks && std::getenv("LUDRIN_TEST_FAIL_CONTEXT")) throw std::runtime_error("test hook");
    job->context = config::build_context();
  } catch (...) {
    std::fputs("the generated Velun `Context` panicked during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

// The context (configuration, package information, access control) is built on its own
// thread with an 8 MiB stack; the main thread waits for it.
velun::Context build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

bool automation_requested() {
  if (!config::kTestHooks) return false;
  const auto& args = process_args();
  return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--automation") != args.end();
}

}  // namespace

void set_process_args(int argc, char** argv) { g_args.assign(argv, argv + argc); }
const std::vector<std::string>& process_args() { return g_args; }

namespace {

// The working folder of this launch, handed to a running instance with the arguments.
std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// SIGTERM and SIGINT end the program like any exit request, so the local server is stopped.
gboolean on_stop_signal(gpointer data) {
  static_cast<velun::gtk::Application*>(data)->handle().exit(0);
  return G_SOURCE_CONTINUE;
}

// Drag-path capture and printing on GTK. Test builds may send printed pages to a PDF file
// instead of the print dialog (LUDRIN_TEST_PRINT_EXPORT), which a virtual display cannot answer.
void install_platform_layers() {
  file_drop::set_capture_installer(file_drop::install_gtk_capture);
  print::GtkPrintOptions print_options;
  if (config::kTestHooks)
    if (const char* to = std::getenv("LUDRIN_TEST_PRINT_EXPORT"); to && *to) print_options.export_to = to;
  print::set_native_printer([print_options](const print::PrintJob& job, print::PrintDone done) {
    print::gtk_print_pdf(job, print_options, std::move(done));
  });
}

}  // namespace

int run() {
  // 1-2. The builder and the plugins, in the order they are initialised.
  velun::Builder builder;
  const auto folders = paths::current_folders();
  const LifecycleServices services = program_services();
  auto deep_link_plugin = std::make_unique<velun::plugins::DeepLinkPlugin>(process_args());
  velun::plugins::DeepLinkPlugin* deep_link = deep_link_plugin.get();
  builder.plugin(std::make_unique<NavigationGuard>())
      .plugin(std::make_unique<velun::plugins::LogPlugin>(velun::log::Level::Info,
                                                          folders.log_dir / (std::string(config::kProductName) + ".log")))
      .plugin(std::make_unique<velun::plugins::OpenerPlugin>())
      .plugin(directory_drop::init())
      .plugin(std::make_unique<velun::plugins::ShellPlugin>())
      .plugin(std::make_unique<velun::plugins::FsPlugin>())
      .plugin(std::make_unique<velun::plugins::DialogPlugin>())
      .plugin(std::make_unique<velun::plugins::HttpPlugin>())
      .plugin(std::make_unique<velun::store::StorePlugin>([] { return std::optional(paths::identifier_data_dir()); }))
      .plugin(std::move(deep_link_plugin))
      // No notification plugin: nothing of ours notifies yet, and a name without behaviour would
      // let granted calls reach nothing ("Command plugin:notification|... not found" says so).
      .plugin(std::make_unique<velun::plugins::updater::UpdaterPlugin>(std::string(config::kMainProgram)))
      .plugin(std::make_unique<velun::plugins::WindowStatePlugin>(folders.identifier_data_dir));
  // 3. Managed state.
  builder.manage<AppConnectionState>();
  // 4. The single-instance plugin: a later launch hands its arguments and working folder over
  // here and ends; its deep links go to the deep-link plugin, its files to a window.
  builder.plugin(std::make_unique<velun::plugins::SingleInstancePlugin>(
      velun::plugins::default_instance_socket(std::string(config::kIdentifier)),
      velun::plugins::LaunchRequest{process_args(), working_folder()},
      [services, deep_link](velun::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
        deep_link->handle_args(args);
        handle_second_launch(app, args, cwd, services);
      }));
  // 5. Setup routine and command dispatcher.
  builder.setup([services, deep_link](velun::AppHandle& app) {
           return setup(app, services, Launch{process_args(), deep_link});
         })
      .commands(register_commands);

  // 6. The application context.
  velun::Context context = build_context_on_thread();

  // 7. Build the application: plugins are initialised here, in registration order.
  velun::compositing::prepare_environment(velun::compositing::enabled(std::getenv(velun::compositing::kVariable)));
  if (!gtk_init_check(nullptr, nullptr)) fatal("error while building velun application: cannot open display");
  velun::gtk::Options options;
  options.assets = &embedded_assets();
  options.data_dir = folders.identifier_data_dir / "webview" / "data";
  options.cache_dir = folders.identifier_data_dir / "webview" / "cache";
  options.automation = automation_requested();
  options.developer_extras = config::kTestHooks || config::kDevServer;
  std::unique_ptr<velun::gtk::Application> app;
  try {
    app = std::make_unique<velun::gtk::Application>(std::move(builder), std::move(context), std::move(options));
  } catch (const std::exception& e) {
    fatal(std::string("error while building velun application: ") + e.what());
  }
  install_platform_layers();
  g_unix_signal_add(SIGTERM, on_stop_signal, app.get());
  g_unix_signal_add(SIGINT, on_stop_signal, app.get());

  // 8. The event loop: setup first, then the ready event and every later run event.
  const int code = app->run([services](velun::AppHandle& handle, const velun::RunEvent& event) {
    handle_run_event(handle, event, services);
  });
  watcher::stop_disk_watcher(app->handle());
  print::abandon_prints();  // a print dialog still open must not keep its caller waiting
  // Tearing down joins the worker pool. A worker stuck in an outside call (a slow network
  // request, say) must not keep the process alive: after a grace period it ends anyway.
  std::thread([code] {
    std::this_thread::sleep_for(std::chrono::seconds(kTeardownGraceSeconds));
    std::fflush(nullptr);
    std::_Exit(code);
  }).detach();
  app.reset();
  return code;
}

}  // namespace ludrin
