// Starting the local processing server: the start sequence behind `start_backend`, and the
// launch of the Java archive with its options, environment, work folder and shutdown file.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velun {
class AppHandle;
}

namespace velun {
class AppHandle;
}

namespace ludrin::backend {

// A success or failure text.
struct Outcome {
  bool ok = false;
  std::string text;
};

// What the start sequence asks of the rest of the program. The default resolves the real
// resource folder and leaves the other two unset: the sequence then reads the connection mode
// from the application's `AppConnectionState` and the login-agreement flag from its settings
// store. Tests may replace any of them.
struct LaunchHost {
  std::function<Outcome()> resource_dir;           // the folder's path as text, or the error
  std::function<Outcome()> connection_mode;        // "local", "selfhosted" or "saas", or the lock error
  std::function<bool()> login_agreement_enabled;
};
LaunchHost& launch_host();
LaunchHost default_launch_host();

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// The body of `start_backend`: one of the success texts or a failure message (also logged).
Outcome start_backend(velun::AppHandle* app = nullptr);

// The setup's start: runs the start sequence on the worker pool, logging only a failure. With a
// `hold`, the start waits that long first, so that the server's own start does not take the processor
// from a window that opens files; it is dropped when the page starts the server itself before then
// (`start_backend` ends the hold) or the application ends (`cancel_background_start`).
void start_backend_in_background(velun::AppHandle& app, std::chrono::milliseconds hold = {});

// How long the setup's start waits in a window started with files: the page starts the server once it
// has drawn the first page, or after 12 s at most.
inline constexpr std::chrono::milliseconds kLaunchFileServerHold{12'000};

// The application ends: a held background start is dropped.
void cancel_background_start();

// The Java executable under the resource folder, or the error message.
Outcome find_bundled_jre(const std::filesystem::path& resource_dir);

// Extra environment of a shipped OCR engine. None is shipped: always empty.
EnvPairs bundled_ocr_env(const std::filesystem::path& resource_dir);

// Prepares the folders, builds and spawns the server process, and starts its monitor.
Outcome run_vantorel_pdf_jar(const std::filesystem::path& java, const std::filesystem::path& jar,
                             const EnvPairs& extra_env, velun::AppHandle* app = nullptr);

// ".backend-stop-{pid}-{millis}"; a clock before the epoch gives 0 millis.
std::string shutdown_file_name(long pid, std::chrono::system_clock::time_point now);

// The Java arguments in order, with the login-agreement option when asked and the class archive
// ("<server archive name>.jsa") when one lies beside the server archive.
std::vector<std::string> server_arguments(const std::filesystem::path& log_dir, const std::filesystem::path& jar,
                                          bool login_agreement);

// "rwxr-xr-x" for the permission bits of a mode word.
std::string permission_text(unsigned mode);

}  // namespace ludrin::backend
