// Time from `start_backend` to the port being known, with the real processing server archive
// on the bundled runtime of the build tree. Each iteration stops the server afterwards
// (not timed). Output lines of the server go to a private HOME's log, not to the console.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/output.hpp"
#include "src/commands/backend/stop.hpp"

namespace fs = std::filesystem;
using namespace ludrin::backend;

static void BM_StartToPort(benchmark::State& state) {
  const fs::path resources = LUDRIN_BUILD_RESOURCE_DIR;
  if (!fs::exists(resources / "runtime" / "jre" / "bin" / "java") || !fs::is_directory(resources / "libs")) {
    state.SkipWithError("no bundled runtime or server archive in the build tree");
    return;
  }
  const fs::path home = fs::temp_directory_path() / ("ludrin-bench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME"}) ::unsetenv(v);
  launch_host().resource_dir = [&] { return Outcome{true, resources.string()}; };

  // The shell's progress lines echo to standard output: keep the report readable.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);

  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto started = start_backend();
    while (started.ok && !get_backend_port()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto took = std::chrono::steady_clock::now() - begin;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    cleanup_backend();
    while (get_backend_port()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!started.ok) {
      state.SkipWithError(started.text.c_str());
      break;
    }
  }

  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
  fs::remove_all(home);
}
BENCHMARK(BM_StartToPort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(2);

BENCHMARK_MAIN();
