/*
 * Tests which addresses the webview may open and what is logged when one is refused. A table goes
 * through is_app_url directly, then a NavigationGuard is asked about one refused and one allowed
 * address.
 */
#include <gtest/gtest.h>

#include "src/lib/navigation.hpp"
#include "src/utils/logging.hpp"

namespace ludrin {
namespace {

TEST(Navigation, AllowListAndRefusalLog) {
  struct Case {
    std::string url;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{
           {"velun://localhost/index.html", true}, {"velun://anything/x", true},
           {"http://localhost:5173/", true},        {"https://127.0.0.1:9999/a?b=c", true},
           {"https://velun.localhost/", true},      {"HTTP://LOCALHOST/", true},
           {"about:blank", true},                   {"data:text/html,hi", true},
           {"blob:velun://localhost/uuid", true},   {"http://localhost.example.com/", false},
           {"http://127.0.0.2/", false},            {"https://a.velun.localhost/", false},
           {"http://[::1]/", false},                {"http:/path-only", false},
           {"file:///etc/passwd", false},           {"diduzidavez://open", false},
           {"mailto:a@b.c", false},
       }) {
    auto url = velun::parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_app_url(*url), c.allowed) << c.url;
  }
  NavigationGuard guard;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(guard.on_navigation("main", "file:///tmp/x.pdf"));
  EXPECT_TRUE(guard.on_navigation("main", "velun://localhost/merge"));
  ::testing::internal::GetCapturedStdout();
  auto logs = get_logs();
  // The allowed navigation came last, yet the newest entry is still the refusal, so the allowed
  // call logged nothing.
  EXPECT_EQ(logs.back().substr(logs.back().find(": ") + 2), "🚫 Blocked webview navigation to: file:///tmp/x.pdf");
}

}  // namespace
}  // namespace ludrin
