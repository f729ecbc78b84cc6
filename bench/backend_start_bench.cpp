// Time from `start_backend` to the port being known, with the real processing server archive
// on the bundled runtime of the build tree. Each iteration times, one after the other:
//   - the start as the shell does it (with the class archive beside the server archive, when built),
//   - the same start from a resource folder without the class archive (what it was before),
//   - `java -version` on the same runtime, the reference: the runtime's own start.
// The first is the benchmark's time; the others are the counters "no_archive_ms" and "java_version_ms"
// (medians over the iterations of a repetition). Each server is stopped afterwards (not timed). Output
// lines of the server go to a private HOME's log, not to the console.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/output.hpp"
#include "src/commands/backend/stop.hpp"

namespace fs = std::filesystem;
using namespace ludrin::backend;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Start to port in ms through the shell's own start, from this resource folder; negative on failure.
double start_to_port(const fs::path& resources, std::string& error) {
  launch_host().resource_dir = [resources] { return Outcome{true, resources.string()}; };
  const auto begin = Clock::now();
  const auto started = start_backend();
  while (started.ok && !get_backend_port()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double took = ms_since(begin);
  cleanup_backend();
  while (get_backend_port()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!started.ok) {
    error = started.text;
    return -1;
  }
  return took;
}

double java_version(const fs::path& java) {
  const auto begin = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(java.c_str(), java.c_str(), "-version", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ms_since(begin);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

static void BM_StartToPort(benchmark::State& state) {
  const fs::path resources = LUDRIN_BUILD_RESOURCE_DIR;
  const fs::path java = resources / "runtime" / "jre" / "bin" / "java";
  if (!fs::exists(java) || !fs::is_directory(resources / "libs")) {
    state.SkipWithError("no bundled runtime or server archive in the build tree");
    return;
  }
  const fs::path home = fs::temp_directory_path() / ("ludrin-bench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME"}) ::unsetenv(v);
  // The same runtime and server archive, without the class archive beside it.
  const fs::path bare = home / "resources";
  fs::create_directories(bare / "runtime");
  fs::create_directories(bare / "libs");
  fs::create_symlink(resources / "runtime" / "jre", bare / "runtime" / "jre");
  for (const auto& e : fs::directory_iterator(resources / "libs"))
    if (e.path().extension() == ".jar") fs::create_symlink(e.path(), bare / "libs" / e.path().filename());

  // The shell's progress lines echo to standard output: keep the report readable.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);

  std::vector<double> without, reference;
  std::string error;
  for (auto _ : state) {
    const double with = start_to_port(resources, error);
    const double none = with < 0 ? -1 : start_to_port(bare, error);
    if (with < 0 || none < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(with / 1000);
    without.push_back(none);
    reference.push_back(java_version(java));
  }
  state.counters["no_archive_ms"] = median(without);
  state.counters["java_version_ms"] = median(reference);

  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
  fs::remove_all(home);
}
BENCHMARK(BM_StartToPort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7)->Repetitions(3);

BENCHMARK_MAIN();
