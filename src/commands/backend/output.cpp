/*
 * Turns the event stream of one server process into log lines and shared state.
 * `monitor_backend_output` blocks on the stream and passes each line to the handler of its
 * channel; the announced port goes into a slot that `get_backend_port` reads. Changes to that slot
 * and to the exit flag are made only while the monitor's generation is still the latest. The end
 * of the stream records a termination even if no such event came.
 */
#include "src/commands/backend/output.hpp"

#include <cstdio>
#include <mutex>

#include "src/commands/backend/state.hpp"
#include "src/commands/backend/text.hpp"
#include "src/utils/logging.hpp"

namespace ludrin::backend {
namespace {
using velun::process::Event;

// A line of our own on standard output that goes neither to the log ring nor to the file.
void print_line(const std::string& line) {
  // Holds the stream across all the writes, so output of other threads cannot fall between the
  // text and its newline.
  flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  funlockfile(stdout);
}

std::string to_line(const std::string& bytes) {
  std::string line = utf8_lossy(bytes);
  // Removes one newline at most, as the log call gets a line without its ending.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

bool is_latest(std::uint64_t generation) { return BACKEND_GENERATION().load() == generation; }

void on_stdout(const std::string& line, std::uint64_t generation) {
  add_log("📤 Backend: " + line);
  if (line.find("running on port:") != std::string::npos) {
    if (auto port = extract_port_from_running_log(line)) {
      auto& slot = BACKEND_PORT();
      std::lock_guard lock(slot.mutex);
      // Checked under the port's lock. A new launch raises the generation first and clears the
      // port under this lock afterwards, so an old server's port cannot outlast that reset.
      if (is_latest(generation)) {
        slot.port = *port;
        add_log("🎉 Backend started on port: " + std::to_string(*port));
        add_log("🔌 Navigate to: http://127.0.0.1:" + std::to_string(*port) + "/");
      }
    }
  }
  if (line.find("Started VKRTApplication") != std::string::npos) add_log("🎉 Backend startup completed: " + line);
}

void on_stderr(const std::string& line, int& errors) {
  add_log("📥 Backend Error: " + line);
  auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
  // Counts lines, not matches: a line with both "ERROR" and "Exception" adds one. The search is
  // case-sensitive.
  if (has("ERROR") || has("Exception") || has("FATAL")) {
    ++errors;
    add_log("⚠️ Backend error #" + std::to_string(errors) + ": " + line);
  }
  if (has("Address already in use")) add_log("🚨 CRITICAL: Port 8080 is already in use by another process!");
  if (has("java.lang.ClassNotFoundException")) add_log("🚨 CRITICAL: Missing Java dependencies!");
  if (has("java.io.FileNotFoundException")) add_log("🚨 CRITICAL: Required file not found!");
}

std::string exit_line(int code) {
  switch (code) {
    case 0: return "✅ Process terminated normally";
    case 1: return "❌ Process terminated with generic error";
    case 2: return "❌ Process terminated due to misuse";
    case 126: return "❌ Command invoked cannot execute";
    case 127: return "❌ Command not found";
    case 128: return "❌ Invalid exit argument";
    case 130: return "❌ Process terminated by Ctrl+C";
    default: return "❌ Process terminated with code: " + std::to_string(code);
  }
}

// The server of `generation` is gone: when it is still the latest launch its slot ends and
// its port is no longer handed out.
void record_termination(std::uint64_t generation) {
  {
    auto& process = BACKEND_PROCESS();
    std::lock_guard lock(process.mutex);
    // Under the slot's lock, so a newer launch cannot store its handle in between.
    if (is_latest(generation)) BACKEND_EXITED() = true;
    // Compares the handle's own generation, not the latest one: a new launch raises the counter
    // before it stores its handle, and in between the old handle must still be released.
    if (process.handle && process.handle->generation == generation) process.handle.reset();
  }
  auto& port = BACKEND_PORT();
  // The process lock is already released here, so the two locks are not held together.
  std::lock_guard lock(port.mutex);
  if (is_latest(generation)) port.port.reset();
}

}  // namespace

std::optional<std::uint16_t> extract_port_from_running_log(std::string_view line) {
  static constexpr std::string_view kMarker = "running on port: ";
  auto at = line.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + kMarker.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(line[i] - '0');
    // Tested after each digit, so the value cannot overflow however many follow: "70000" passes at
    // 7000 and is refused at 70000. In "8081/" the slash ends the number and 8081 is returned.
    if (value > 65535) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

void monitor_backend_output(const EventSource& next, std::uint64_t generation) {
  int errors = 0;
  bool terminated = false;
  while (auto event = next()) {
    switch (event->kind) {
      case Event::Kind::Stdout: on_stdout(to_line(event->data), generation); break;
      case Event::Kind::Stderr: on_stderr(to_line(event->data), errors); break;
      case Event::Kind::Error: add_log("❌ Backend process error: " + event->data); break;
      case Event::Kind::Terminated:
        // Without an exit code the log says "None", and no explanation is printed.
        add_log("💀 Backend terminated with code: " +
                (event->code ? "Some(" + std::to_string(*event->code) + ")" : std::string("None")));
        if (event->code) print_line(exit_line(*event->code));
        record_termination(generation);
        terminated = true;
        break;
    }
  }
  // The child layer ends a stream only once the process is gone, also when it could not
  // report how it ended: the slot must not stay "running" for ever.
  if (!terminated) {
    add_log("⚠️ Backend output ended without a termination status; treating the backend as stopped");
    record_termination(generation);
  }
  if (errors > 0) print_line("⚠️ Backend process ended with " + std::to_string(errors) + " errors detected");
}

std::optional<std::uint16_t> get_backend_port() {
  auto& slot = BACKEND_PORT();
  // The lock covers the copy of the port, so a reader does not meet a half-made change by the
  // monitor or a new launch.
  std::lock_guard lock(slot.mutex);
  return slot.port;
}

}  // namespace ludrin::backend
