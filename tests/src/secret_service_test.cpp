// The token store's keychain layer against a real Secret Service: gnome-keyring in a private
// D-Bus session that the test starts for itself. Skipped where that cannot start.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "src/commands/auth/keyring.hpp"
#include "src/commands/auth/token_store.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;

constexpr int kCannotStart = 77;

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Inside the private session: the real checks.
void run_against_the_keyring() {
  auto keyring = keyring::secret_service();
  std::string error;
  auto entry = keyring->open(kKeyringService, "auth-token", error);
  ASSERT_TRUE(entry) << error;

  auto first = entry->get_password();
  ASSERT_NE(first.kind, keyring::Read::Kind::Error) << first.error;
  EXPECT_EQ(first.kind, keyring::Read::Kind::NoEntry);

  ASSERT_FALSE(entry->set_password("tok with ünïcode")) << "store failed";
  auto back = entry->get_password();
  ASSERT_EQ(back.kind, keyring::Read::Kind::Value) << back.error;
  EXPECT_EQ(back.value, "tok with ünïcode");

  // The refresh entry is a separate item.
  EXPECT_TRUE(try_save_refresh_token_to_keyring(*keyring, "refresh-1"));
  EXPECT_EQ(keyring->open(kKeyringService, "refresh-token", error)->get_password().value, "refresh-1");
  EXPECT_EQ(entry->get_password().value, "tok with ünïcode");

  // Overwrite, then delete; a second delete reports the missing item.
  ASSERT_FALSE(entry->set_password("second"));
  EXPECT_EQ(entry->get_password().value, "second");
  EXPECT_EQ(entry->delete_credential().kind, keyring::Delete::Kind::Deleted);
  EXPECT_EQ(entry->get_password().kind, keyring::Read::Kind::NoEntry);
  EXPECT_EQ(entry->delete_credential().kind, keyring::Delete::Kind::NoEntry);
}

TEST(SecretService, TokensLiveInARealKeyring) {
  if (std::getenv("LUDRIN_PRIVATE_KEYRING_SESSION") != nullptr) {
    run_against_the_keyring();
    return;
  }
  if (!on_path("dbus-run-session") || !on_path("dbus-send") || !on_path("gnome-keyring-daemon"))
    GTEST_SKIP() << "dbus-run-session, dbus-send or gnome-keyring-daemon is not installed";

  char tmpl[] = "/tmp/ludrin-keyring-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("LUDRIN_PRIVATE_KEYRING_SESSION", "1", 1);
    // An unlocked login keyring with a throw-away password, then this same test inside the session.
    // The daemon stays in the foreground of this session so it can be stopped when the checks end.
    const char* script =
        "printf test-only | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & "
        "daemon=$!; "
        "for i in $(seq 50); do "
        "  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break; "
        "  sleep 0.1; "
        "done; "
        "if ! kill -0 $daemon 2>/dev/null; then exit 77; fi; "
        "\"$0\" --gtest_filter=SecretService.TokensLiveInARealKeyring; rc=$?; "
        "kill $daemon; wait $daemon 2>/dev/null; exit $rc";
    execlp("timeout", "timeout", "60", "dbus-run-session", "--", "sh", "-c", script, self.c_str(), (char*)nullptr);
    _exit(kCannotStart);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(home);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotStart) GTEST_SKIP() << "the private Secret Service could not start";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks inside the private session failed (see the output above)";
}

}  // namespace
}  // namespace ludrin
