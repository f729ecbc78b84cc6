/*
 * Feeds damaged state files to the window-state plugin and checks that windows still open with
 * defaults. Each bad text gets its own folder, fake backend and runtime, so no case can affect
 * another. After the failed load the test changes the fake geometry, saves it and restores it,
 * which shows that the plugin keeps working.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/fake_backend.hpp"
#include "velun/plugins/window_state.hpp"

namespace velun {
namespace {
namespace fs = std::filesystem;
using testing::FakeBackend;
using testing::test_context;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char tmpl[] = "/tmp/velun-window-state-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(WindowState, AnUnusableFileIsSetAsideAndWindowsStartWithDefaults) {
  // The cases mix wrong types, a number as large as 1e10, a wrong top level, broken syntax and
  // 5000 nested arrays, which would strain a parser that recurses without limit.
  for (const std::string bad : std::vector<std::string>{R"({"main":{"x":"10","y":0}})", R"({"main":{"width":null}})", R"({"main":[1]})",
                                 R"({"main":{"maximized":1}})", R"({"main":{"x":1e10}})", "[]", "{not json",
                                 std::string(5000, '[')}) {
    TempFolder dir;
    const fs::path file = dir.path / plugins::WindowStatePlugin::kFileName;
    write(file, bad);
    FakeBackend backend;
    backend.labels = {"main"};
    auto plugin = std::make_unique<plugins::WindowStatePlugin>(dir.path);
    // The builder and then the runtime take over the plugin, so this pointer is kept from before
    // the move and is valid only while the runtime lives.
    auto* state = plugin.get();
    Builder b;
    b.plugin(std::move(plugin));
    Runtime rt(std::move(b), test_context(), backend);
    ASSERT_NO_THROW(state->on_webview_ready("main")) << bad;
    EXPECT_FALSE(backend.geometry.count("main")) << bad;  // defaults: nothing applied
    auto names = dir.names();
    // Exactly one file means the bad one was renamed, not copied, and no new state file has been
    // written yet.
    ASSERT_EQ(names.size(), 1u) << bad;
    EXPECT_EQ(names[0].rfind(std::string(plugins::WindowStatePlugin::kFileName) + ".unreadable-", 0), 0u) << names[0];
    std::ifstream aside(dir.path / names[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), bad);

    // The next save writes a fresh file beside the kept copy.
    backend.geometry["main"] = WindowGeometry{.x = 5, .y = 6, .width = 700, .height = 500};
    state->save({"main"});
    EXPECT_EQ(dir.names().size(), 2u);
    // Emptying the fake's geometry proves that the width of 700 read below was put back by
    // restore, and isn't left over from the setup above.
    backend.geometry.clear();
    state->restore("main");
    EXPECT_EQ(backend.geometry.at("main").width, 700);
  }
}

}  // namespace
}  // namespace velun
