#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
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
    ASSERT_EQ(handed_over.load(), 1) << "round " << round << ": both launches became the running instance";
    runtimes[0].reset();
    runtimes[1].reset();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velun
