// The real processing server archive on the bundled runtime of the build tree: launched,
// asked over HTTP, stopped through the shutdown file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/commands/backend/output.hpp"
#include "tests/src/backend/support.hpp"

namespace ludrin::backend {
namespace {
using namespace std::chrono_literals;
using testing::logged;
using testing::wait_for;
namespace fs = std::filesystem;

// One plain HTTP/1.0 GET on 127.0.0.1; answers the whole response.
std::string http_get(std::uint16_t port, const std::string& path) {
  // Every failure below, from a refused connection to a short write, leads to an empty string,
  // which the last check of the test depends on.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Ten seconds per read. A timeout makes read return -1, which ends the loop and keeps whatever
  // has arrived.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // HTTP/1.0 without keep-alive lets the server close the connection after its answer, so a read
    // of 0 marks the end and no length has to be parsed.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) response.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return response;
}

class RealServer : public testing::BackendTest {};

// Skipped when the runtime or the server archive has not been built, so a partial build tree does
// not count as a failure.
TEST_F(RealServer, LaunchesAnswersAndStopsThroughTheShutdownFile) {
  const fs::path bundled = LUDRIN_BUILD_RESOURCE_DIR;
  if (!fs::exists(bundled / "runtime" / "jre" / "bin" / "java"))
    GTEST_SKIP() << "no bundled Java runtime in " << bundled << " (build the target ludrin_bundled_jre)";
  bool has_jar = false;
  if (fs::is_directory(bundled / "libs"))
    for (const auto& e : fs::directory_iterator(bundled / "libs"))
      has_jar = has_jar || e.path().filename().string().starts_with("vantorel-pdf-");
  if (!has_jar) GTEST_SKIP() << "no processing server archive in " << bundled / "libs" << " (the server is not built yet)";
  // Replaces the fixture's folder with the fake runtime, so it must come before start_backend.
  launch_host().resource_dir = [&] { return Outcome{true, bundled.string()}; };

  ASSERT_EQ(start_backend().text, "Backend startup initiated successfully with bundled JRE");
  // Starting a real Java server can take longer than wait_for's default ten seconds. ASSERT is
  // needed because the optional is dereferenced on the next line.
  ASSERT_TRUE(wait_for([] { return get_backend_port().has_value(); }, 60s)) << "no port announced";
  const std::uint16_t port = *get_backend_port();
  EXPECT_TRUE(logged("🎉 Backend started on port: " + std::to_string(port)));

  const std::string answer = http_get(port, "/api/v1/config/app-config");
  // Either version is accepted in the status line; a failure shows just the first 200 characters.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200") || answer.starts_with("HTTP/1.0 200")) << answer.substr(0, 200);

  // Taken before the cleanup, while the slot still holds the child; the expected log line contains
  // this number.
  pid_t pid;
  {
    std::lock_guard lock(BACKEND_PROCESS().mutex);
    pid = BACKEND_PROCESS().handle->child->pid();
  }
  cleanup_backend();
  EXPECT_TRUE(logged("Backend (PID: " + std::to_string(pid) + ") stopped gracefully"));
  // The file must still be there after the stop, holding exactly this word.
  EXPECT_EQ(testing::read_file(*shutdown_file()), "stop");
  // The port may be withdrawn a little after cleanup_backend returns, hence the wait.
  EXPECT_TRUE(wait_for([] { return !get_backend_port().has_value(); }));
  EXPECT_EQ(http_get(port, "/api/v1/config/app-config"), "") << "the server still answers";
}

}  // namespace
}  // namespace ludrin::backend
