// Test environment for the windows tests: the shell's log goes to a throw-away home folder,
// and helpers to read the newest log lines.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/utils/logging.hpp"

namespace ludrin::testing {

class QuietHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/ludrin-windows-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};

// The log lines written since `mark` (a size of the ring taken before), without their times.
// The ring holds 100 lines, so keep the stretch between mark and read short.
inline std::vector<std::string> log_lines_since(std::size_t mark) {
  auto logs = get_logs();
  std::vector<std::string> out;
  for (std::size_t i = std::min(mark, logs.size()); i < logs.size(); ++i)
    out.push_back(logs[i].substr(logs[i].find(": ") + 2));
  return out;
}

}  // namespace ludrin::testing
