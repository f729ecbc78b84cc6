/*
 * Checks that one add_log call reaches three places: the in-memory ring read back by get_logs, the
 * log file, and standard output. TempHome moves the log folder into a scratch home before a test
 * logs anything, and the tests then compare what each place kept. The ring outlives a single test,
 * so the checks either push out older entries or look only at the newest one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/utils/logging.hpp"
#include "src/utils/paths.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;

// Points the per-user folders at a fresh temporary home for one test.
class TempHome {
 public:
  TempHome() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array, not
    // a string literal.
    char tmpl[] = "/tmp/ludrin-log-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // setenv changes the variable.
    saved_home_ = getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
    saved_state_ = getenv("XDG_STATE_HOME") ? std::optional<std::string>(getenv("XDG_STATE_HOME")) : std::nullopt;
    setenv("HOME", dir_.c_str(), 1);
    // On Linux an absolute XDG_STATE_HOME would win over HOME and take the log out of the
    // temporary folder.
    unsetenv("XDG_STATE_HOME");
  }
  ~TempHome() {
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    if (saved_state_) setenv("XDG_STATE_HOME", saved_state_->c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path log_file() const { return paths::log_dir() / kLogFileName; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::optional<std::string> saved_home_, saved_state_;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string strip_time(const std::string& line) { return line.substr(line.find(": ") + 2); }

TEST(Logging, RingKeepsNewestHundredWhileTheFileKeepsAll) {
  TempHome home;
  auto before = get_logs().size();
  (void)before;
  ::testing::internal::CaptureStdout();
  for (int i = 1; i <= 101; ++i) add_log("line " + std::to_string(i));
  add_log("two feeds\n\n");
  add_log("");
  std::string out = ::testing::internal::GetCapturedStdout();

  auto logs = get_logs();
  ASSERT_EQ(logs.size(), 100u);
  EXPECT_EQ(strip_time(logs.front()), "line 4");
  EXPECT_EQ(strip_time(logs[97]), "line 101");
  EXPECT_EQ(strip_time(logs[98]), "two feeds\n\n");
  EXPECT_EQ(strip_time(logs[99]), "");
  // "{secs}: {message}", whole seconds.
  auto secs = logs.front().substr(0, logs.front().find(':'));
  EXPECT_FALSE(secs.empty());
  EXPECT_EQ(secs.find_first_not_of("0123456789"), std::string::npos);

  std::string file = read(home.log_file());
  EXPECT_NE(file.find(": line 1\n"), std::string::npos);
  // The file keeps the message's own two line feeds and adds one to end the entry.
  EXPECT_NE(file.find(": two feeds\n\n\n"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 3), ": \n");
  // Standard output: message only, trailing line feeds removed, one line feed added.
  EXPECT_NE(out.find("line 101\ntwo feeds\n\n"), std::string::npos);
  EXPECT_EQ(out.find(": line"), std::string::npos);

  // The log names the user's files: other local users can read neither it nor its folders.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(home.log_file()), fs::perms::owner_read | fs::perms::owner_write);
  // Climbs from the log folder to the temporary home, which must be an ancestor or the loop would
  // not end.
  for (fs::path dir = paths::log_dir(); dir != home.dir(); dir = dir.parent_path())
    EXPECT_EQ(mode(dir), fs::perms::owner_all) << dir;
}

TEST(Logging, UnusableFolderOrLinkCostsOnlyTheFileCopy) {
  TempHome home;
  // A plain file where the log folder should be.
  fs::create_directories(home.dir() / ".local");
  std::ofstream(home.dir() / ".local" / "state") << "x";
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  add_log("kept anyway");
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.rfind("Failed to create log directory: ", 0), 0u) << err;
  EXPECT_NE(err.find("(os error "), std::string::npos);
  EXPECT_EQ(out, "kept anyway\n");
  EXPECT_EQ(strip_time(get_logs().back()), "kept anyway");

  // The log file as a symbolic link is never followed.
  fs::remove(home.dir() / ".local" / "state");
  fs::create_directories(paths::log_dir());
  auto target = home.dir() / "elsewhere.txt";
  std::ofstream(target) << "";
  fs::create_symlink(target, home.log_file());
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  add_log("not through links");
  err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.rfind("Failed to open log file \"" + home.log_file().string() + "\": ", 0), 0u) << err;
  // The target is still empty, so nothing was written through the link.
  EXPECT_EQ(read(target), "");
}

}  // namespace
}  // namespace ludrin
