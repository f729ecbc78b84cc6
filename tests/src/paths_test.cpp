/*
 * Checks how the folders for logs, data, cache and provisioning are derived. folders_for is given
 * a platform and a hand-filled Environment, so both layouts can be tested on one machine without
 * touching the real environment. The last test goes through current_environment and app_data_dir
 * instead and changes the process's own HOME.
 */
#include <gtest/gtest.h>

#include "src/utils/paths.hpp"

namespace ludrin::paths {
namespace {

TEST(Paths, MacOSAndLinuxMappings) {
  Environment plain;
  plain.home = "/Users/ana";
  auto mac = folders_for(Platform::MacOS, plain);
  EXPECT_EQ(mac.log_dir, "/Users/ana/Library/Logs/Ludrin Rivor");
  EXPECT_EQ(mac.app_data_dir, "/Users/ana/Library/Application Support/Ludrin Rivor");
  EXPECT_EQ(mac.system_provisioning_dir, "/Library/Application Support/Ludrin Rivor");
  EXPECT_EQ(mac.identifier_data_dir, "/Users/ana/Library/Application Support/com.diduzidavez.desktop");

  // The same home now gives the Linux layout, since the platform argument picks the layout, not
  // the look of the path.
  auto linux_default = folders_for(Platform::Linux, plain);
  EXPECT_EQ(linux_default.log_dir, "/Users/ana/.local/state/Ludrin Rivor");
  EXPECT_EQ(linux_default.app_data_dir, "/Users/ana/.local/share/Ludrin Rivor");
  EXPECT_EQ(linux_default.system_provisioning_dir, "/etc/Ludrin Rivor");
  EXPECT_EQ(linux_default.identifier_data_dir, "/Users/ana/.local/share/com.diduzidavez.desktop");
  EXPECT_EQ(linux_default.cache_dir, "/Users/ana/.cache/com.diduzidavez.desktop");

  Environment xdg = plain;
  xdg.xdg_data_home = "/data";
  xdg.xdg_state_home = "/state";
  xdg.xdg_cache_home = "relative/cache";  // relative XDG values are ignored
  auto linux_xdg = folders_for(Platform::Linux, xdg);
  EXPECT_EQ(linux_xdg.log_dir, "/state/Ludrin Rivor");
  EXPECT_EQ(linux_xdg.app_data_dir, "/data/Ludrin Rivor");
  EXPECT_EQ(linux_xdg.cache_dir, "/Users/ana/.cache/com.diduzidavez.desktop");
  // macOS ignores XDG variables.
  EXPECT_EQ(folders_for(Platform::MacOS, xdg).app_data_dir, mac.app_data_dir);
}

TEST(Paths, UnusableHomeFallsBackToTheAccountsHome) {
  // Three unusable values: not set, bytes that are not valid UTF-8, and empty. Each must give way
  // to account_home.
  for (std::optional<std::string> home : {std::optional<std::string>{}, std::optional<std::string>{"\xFF\xFE"},
                                          std::optional<std::string>{""}}) {
    Environment e;
    e.home = home;
    e.account_home = "/home/ana";
    EXPECT_EQ(folders_for(Platform::MacOS, e).log_dir, "/home/ana/Library/Logs/Ludrin Rivor");
    EXPECT_EQ(folders_for(Platform::Linux, e).app_data_dir, "/home/ana/.local/share/Ludrin Rivor");
  }
}

TEST(Paths, CurrentEnvironmentReadsHomeAnewAndUsesThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  // Copied now, because the changes to HOME below may invalidate the pointer.
  std::string keep = saved ? saved : "";
  setenv("HOME", "/somewhere/else", 1);
  EXPECT_EQ(app_data_dir().string().rfind("/somewhere/else/", 0), 0u);
  unsetenv("HOME");
  auto env = current_environment();
  ASSERT_TRUE(env.account_home);
  EXPECT_NE(app_data_dir().string().rfind("/tmp", 0), 0u);
  // rfind with position 0 can match only at the start, so a result of 0 means the path begins with
  // the account's home.
  EXPECT_EQ(app_data_dir().string().rfind(*env.account_home, 0), 0u);
  // If HOME was not set at the start, the unsetenv above has already brought that state back.
  if (saved) setenv("HOME", keep.c_str(), 1);
}

}  // namespace
}  // namespace ludrin::paths
