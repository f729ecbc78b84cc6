// A scratch folder for the disk tests, removed afterwards (permissions restored first), and
// the shell's commands to call.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "src/lib/commands.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::testing {

// The shell's commands on a fake backend; `call` invokes one the way a window's page does.
struct ShellCommands {
  ShellCommands() {
    velun::Builder builder;
    builder.commands(register_commands);
    rt = std::make_unique<velun::Runtime>(std::move(builder), velun::testing::test_context(), backend);
  }
  velun::Reply call(const std::string& command, velun::json args = velun::json::object(),
                    const std::string& label = "main") {
    return velun::testing::call(*rt, backend, command, std::move(args), label);
  }
  velun::AppHandle& app() { return rt->app(); }

  velun::testing::FakeBackend backend;
  std::unique_ptr<velun::Runtime> rt;
};

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ludrin-disk-XXXXXX";
    root = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::end(it);
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    ::chmod(root.c_str(), 0700);
    std::filesystem::remove_all(root, ec);
  }
  std::string at(const std::string& relative) const { return (root / relative).string(); }
  std::string write(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
    return at(relative);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs `check` where folder permissions bind: here, or as an unprivileged user in a child
  // process when the tests run as root. True when every check held.
  template <class F>
  bool where_permissions_bind(F check) {
    if (::geteuid() != 0) return check();
    ::chmod(root.c_str(), 0755);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::filesystem::path root;
};

}  // namespace ludrin::testing
