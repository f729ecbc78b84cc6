// A runtime with the store plugin on a temporary data folder, the connection state and the
// program's commands, plus a capture of the diagnostic log.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "src/lib/commands.hpp"
#include "src/state/connection_state.hpp"
#include "src/utils/diag_log.hpp"
#include "tests/support/fake_backend.hpp"
#include "velun/plugins/store.hpp"

namespace ludrin::testing {
namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct DiagCapture {
  std::mutex mutex;
  std::vector<std::pair<diag::Level, std::string>> records;
  DiagCapture() {
    diag::set_max_level(diag::Level::Debug);
    diag::set_sink([this](diag::Level l, std::string_view m) {
      std::lock_guard lock(mutex);
      records.emplace_back(l, std::string(m));
    });
  }
  ~DiagCapture() {
    diag::set_sink({});
    diag::set_max_level(diag::Level::Info);
  }
  std::vector<std::pair<diag::Level, std::string>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(records, {});
  }
};

class App {
 public:
  // `extra` registers further state before the runtime is built (e.g. a fake keychain).
  explicit App(const fs::path& data_dir, const std::function<void(velun::Builder&)>& extra = {}) {
    velun::Builder builder;
    builder.plugin(std::make_unique<velun::store::StorePlugin>([data_dir] { return std::optional<fs::path>(data_dir); }))
        .manage<AppConnectionState>()
        .commands(register_commands);
    if (extra) extra(builder);
    runtime = std::make_unique<velun::Runtime>(std::move(builder), velun::testing::test_context(), backend, 2);
  }
  velun::Reply call(const std::string& command, velun::json args = velun::json::object()) {
    return velun::testing::call(*runtime, backend, command, std::move(args));
  }
  // The answer as the channel sends it, or "error: {message}".
  std::string text(const std::string& command, velun::json args = velun::json::object()) {
    auto r = call(command, std::move(args));
    return r.is_error() ? "error: " + r.message() : r.value_text();
  }
  velun::AppHandle& handle() { return runtime->app(); }
  ConnectionState state() { return handle().state<AppConnectionState>().snapshot(); }

  velun::testing::FakeBackend backend;
  std::unique_ptr<velun::Runtime> runtime;
};

// A private temporary root; the shell's folders (logs, data) point into it.
class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ludrin-conn-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    data = root / "share" / "com.diduzidavez.desktop";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path store_file() const { return data / "connection.json"; }
  velun::json stored() const { return velun::json::parse(slurp(store_file())); }

  fs::path root, data;
};

}  // namespace ludrin::testing
