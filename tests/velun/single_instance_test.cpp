/*
 * Exercises the hand-over between launches of one program over a Unix socket, using real sockets
 * in a temporary folder. The first test races two whole runtimes for the same socket path and
 * counts hand-overs. The second works one level lower, with listeners and the sending function
 * directly, starting from a socket file that nobody serves. Both remove their folder at the end,
 * after whatever listens there has been shut down.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <barrier>
#include <mutex>
#include <thread>

#include "tests/support/fake_backend.hpp"
#include "velun/plugins/single_instance.hpp"

namespace velun {
namespace {
namespace fs = std::filesystem;

TEST(SingleInstance, OfTwoLaunchesStartedTogetherOneWinsAndTheOtherHandsOver) {
  char tmpl[] = "/tmp/velun-instance-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  const fs::path socket = dir / "app" / "instance.sock";
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> handed_over{0};
    // Both threads wait here once their plugin is built, so the two Runtime constructors, where
    // the contest for the socket takes place, begin together.
    std::barrier start(2);
    std::unique_ptr<testing::FakeBackend> backends[2];
    std::unique_ptr<Runtime> runtimes[2];
    auto launch = [&](int i) {
      backends[i] = std::make_unique<testing::FakeBackend>();
      Builder b;
      b.plugin(std::make_unique<plugins::SingleInstancePlugin>(
          socket, plugins::LaunchRequest{{"prog", "doc-" + std::to_string(i)}, "/"},
          [](AppHandle&, const std::vector<std::string>&, const std::string&) {}, [&] { ++handed_over; },
          // Widens the moment between "nobody answers" and "listening" that two launches used to share.
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }));
      start.arrive_and_wait();
      runtimes[i] = std::make_unique<Runtime>(std::move(b), testing::test_context(), *backends[i]);
    };
    std::thread a(launch, 0), b(launch, 1);
    a.join();
    b.join();
    // Checked only after both joins, when each constructor has returned. A count of 0 would mean
    // that both launches won, and 2 that neither did.
    ASSERT_EQ(handed_over.load(), 1) << "round " << round << ": both launches became the running instance";
    // Every round uses the same socket path, so both runtimes must be gone before the next race.
    // They also go before the backends they refer to.
    runtimes[0].reset();
    runtimes[1].reset();
  }
  fs::remove_all(dir);
}

// What a killed instance leaves behind: a socket file bound once, with nobody listening.
void leave_stale_socket(const fs::path& socket) {
  fs::create_directories(socket.parent_path());
  fs::permissions(socket.parent_path(), fs::perms::owner_all);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and the copy stops one byte short of the array, so the path stays
  // terminated.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Binding creates the file. Without a listen call, connecting to it is refused, which is how a
  // dead instance looks to the next launch. As this is a helper, a failed ASSERT leaves only this
  // function and the calling test goes on.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays
  ASSERT_TRUE(fs::exists(socket));
}

// A stale socket is taken over by the next launch, which then hears the launches after it;
// a live one is never taken.
TEST(SingleInstance, AStaleSocketIsTakenOverAndALiveOneIsNot) {
  char tmpl[] = "/tmp/velun-instance-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  const fs::path socket = dir / "app" / "instance.sock";
  leave_stale_socket(socket);

  // Declared before the listener, so that the callback's references stay valid for as long as the
  // listener exists.
  std::mutex mutex;
  std::vector<plugins::LaunchRequest> heard;
  plugins::InstanceListener first;
  ASSERT_EQ(first.start(socket, [&](plugins::LaunchRequest r) {
              std::lock_guard lock(mutex);
              heard.push_back(std::move(r));
            }),
            std::nullopt);
  // The request must have reached the callback by the time this returns true, because the list is
  // checked straight away without waiting.
  EXPECT_TRUE(plugins::send_to_running_instance(socket, {{"prog", "/tmp/a.pdf"}, "/"}));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].args, (std::vector<std::string>{"prog", "/tmp/a.pdf"}));
  }

  plugins::InstanceListener second;
  auto refused = second.start(socket, [](plugins::LaunchRequest) {});
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("another instance listens"), std::string::npos) << *refused;
  // A refused start must also leave the socket file alone. Had the second listener unlinked or
  // rebound it, this send would no longer reach the first one.
  EXPECT_TRUE(plugins::send_to_running_instance(socket, {{"prog"}, "/"})) << "the live listener lost its socket";
  first.stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velun
