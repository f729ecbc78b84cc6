// Test environment for the windows tests: the shell's log goes to a throw-away home folder,
// and a capture of the lines it writes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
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

// The shell's log lines written while it lives, as echoed to standard output (without times).
class LogCapture {
 public:
  LogCapture() { ::testing::internal::CaptureStdout(); }
  ~LogCapture() {
    if (!taken_) ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> lines() {
    taken_ = true;
    std::vector<std::string> out;
    std::istringstream in(::testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  bool taken_ = false;
};

}  // namespace ludrin::testing
