// Shared fixture of the backend tests: a private HOME, a resource folder whose Java runtime
// is the fake in tests/stand-ins, and the server statics back at their program-start values.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/state.hpp"
#include "src/commands/backend/stop.hpp"
#include "src/utils/logging.hpp"
#include "src/utils/paths.hpp"

namespace ludrin::backend::testing {
namespace fs = std::filesystem;

// The condition is tested before the clock, so one that already holds succeeds even with a limit
// of zero. It runs repeatedly, about every 5 ms, and should therefore have no side effects.
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A missing file reads as an empty string, so a comparison with expected text fails normally
// instead of throwing.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the function returns. Existing content is replaced.
  std::ofstream(p, std::ios::binary) << text;
}

// The log ring's messages without their time prefix.
inline std::vector<std::string> log_messages() {
  std::vector<std::string> out;
  // Cuts at the first ": " only, so "T: A: b" becomes "A: b" and later colons in the message
  // survive.
  for (const auto& line : get_logs()) out.push_back(line.substr(line.find(": ") + 2));
  return out;
}
// Compares whole messages, not parts of them, across everything in the ring.
inline bool logged(const std::string& message) {
  for (const auto& m : log_messages())
    if (m == message) return true;
  return false;
}
// A marker line; the messages logged after it.
inline void mark_log(const std::string& marker) { add_log("--- " + marker); }
inline std::vector<std::string> logged_since(const std::string& marker) {
  auto all = log_messages();
  std::vector<std::string> out;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    // Searching backwards finds the latest use of a repeated marker. base() of a reverse iterator
    // points one element further on, so the marker itself is left out. Without a marker the result
    // is empty.
    if (*it == "--- " + marker) return {it.base(), all.end()};
  }
  return out;
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id keeps parallel test programs apart and the counter keeps tests within one
    // program apart: the second test of process 812 uses "ludrin-backend-812-2".
    root = fs::temp_directory_path() /
           ("ludrin-backend-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Process ids are reused, so a folder from an earlier run may still exist.
    fs::remove_all(root);
    fs::create_directories(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    // These variables take precedence over HOME under the XDG rules and could lead outside the
    // private folder.
    for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(v);
    resources = root / "resources";
    bin = resources / "runtime" / "jre" / "bin";
    fs::create_directories(bin);
    fs::copy_file(LUDRIN_FAKE_JAVA, bin / "java");
    write_file(resources / "libs" / "vantorel-pdf-1.0.0.jar", "not really a jar");
    behave("serve 4711");
    reset_backend_state_for_tests();
    // Start from the default host so that nothing a previous test replaced remains, then override
    // the resource folder alone.
    launch_host() = default_launch_host();
    launch_host().resource_dir = [this] { return Outcome{true, resources.string()}; };
  }

  void TearDown() override {
    // Comes first, while the handle and the files of a running server still exist; the reset and
    // the deletion would take them away.
    cleanup_backend(std::chrono::milliseconds(500));
    launch_host() = default_launch_host();
    reset_backend_state_for_tests();
    // With an error code, a failed deletion does not throw and cannot fail the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Overwrites the previous instruction, so a test calls it before the launch it is meant for.
  void behave(const std::string& line) { write_file(bin / "behaviour", line + "\n"); }

  // The launches the fake runtime recorded so far.
  std::vector<fs::path> launches() const {
    // Rebuilt from the folder on each call, which lets launch_record poll it. The order of the
    // entries is unspecified.
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(bin))
      if (e.path().filename().string().starts_with("launch-") && e.path().extension() == ".txt")
        out.push_back(e.path());
    return out;
  }
  // The lines of the only (or first) recorded launch, once it is there.
  std::vector<std::string> launch_record() const {
    EXPECT_TRUE(wait_for([&] { return !launches().empty(); }));
    std::vector<std::string> lines;
    std::ifstream in(launches().front());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static bool slot_empty() {
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    return !BACKEND_PROCESS().handle.has_value();
  }
  // Returns a copy, which stays usable after the lock is released.
  static std::optional<fs::path> shutdown_file() {
    std::lock_guard lock(BACKEND_SHUTDOWN_FILE().mutex);
    return BACKEND_SHUTDOWN_FILE().path;
  }

  fs::path root, resources, bin;
};

}  // namespace ludrin::backend::testing
