/*
 * Exercises the choice to composite with a GPU, from probe to effect. The first test gives the
 * probe folders with made-up entries and the second gives the decision a stub probe, so neither
 * depends on the machine's hardware. The third changes the real process environment, which the
 * whole test binary shares, so it saves the values first and puts them back last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "velun/core/compositing.hpp"

namespace velun::compositing {
namespace {

namespace fs = std::filesystem;

TEST(Compositing, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> entries;  // files made in the folder; empty with `exists` false: no folder at all
    bool exists, expected;
  };
  const fs::path root = fs::temp_directory_path() / ("velun-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  int n = 0;
  for (const auto& c : std::vector<Case>{
           {{}, false, false},                                // no DRM devices at all (containers, most VMs)
           {{}, true, false},                                 // the folder, empty
           {{"card0"}, true, false},                          // a display node only (no render device)
           {{"card0", "by-path"}, true, false},
           {{"card0", "renderD128"}, true, true},
           {{"renderD129"}, true, true},
           {{"xrenderD128", "render"}, true, false},           // names that only look like one
       }) {
    // A numbered folder per case keeps one case's entries out of the next; folder 0 is never made,
    // which gives the missing-folder case.
    const fs::path dri = root / std::to_string(n++);
    if (c.exists) {
      fs::create_directories(dri);
      // Plain files stand in for device nodes, so the two true cases show that the name decides,
      // not the file type.
      for (const auto& e : c.entries) std::ofstream(dri / e).put('\n');
    }
    EXPECT_EQ(gpu_render_node(dri), c.expected) << dri;
  }
  fs::remove_all(root);
}

TEST(Compositing, TheVariableOverridesTheMachine) {
  struct Case {
    const char* setting;
    bool gpu, expected;
  };
  // Exactly "on" and "off" override the probe. Anything else leaves the answer to it: "ON" without
  // a GPU gives false, "yes" with one gives true.
  for (const auto& c : std::vector<Case>{
           {nullptr, true, true}, {nullptr, false, false}, {"", false, false}, {"on", false, true},
           {"off", true, false}, {"ON", false, false}, {"yes", true, true}, {"1", false, false},
       }) {
    // The unary plus turns both lambdas into plain function pointers; as closures they would have
    // two different types and the conditional would not compile.
    auto with = c.gpu ? +[] { return true; } : +[] { return false; };
    EXPECT_EQ(enabled(c.setting, with), c.expected) << (c.setting ? c.setting : "(unset)") << " gpu " << c.gpu;
  }
}

TEST(Compositing, WithoutItNoOpenGlIsSetUpAndSetValuesStay) {
  // Copies the text, since the pointer from getenv may not survive a later setenv or unsetenv, and
  // keeps unset apart from empty.
  const auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto clear = [] {
    for (const auto& [name, v] : kWithoutCompositing) ::unsetenv(name);
  };
  // The process's own values come back at the end.
  std::vector<std::pair<const char*, std::optional<std::string>>> before;
  for (const auto& [name, v] : kWithoutCompositing) before.emplace_back(name, value(name));
  clear();
  prepare_environment(true);
  for (const auto& [name, v] : kWithoutCompositing) EXPECT_EQ(value(name), std::nullopt) << name;
  prepare_environment(false);
  EXPECT_EQ(value("GDK_GL"), "disable");
  EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  // What the user set stands.
  clear();
  ::setenv("GDK_GL", "always", 1);
  prepare_environment(false);
  EXPECT_EQ(value("GDK_GL"), "always");
  EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  clear();
  // Everything was just cleared, so a name that had no value before ends unset again.
  for (const auto& [name, v] : before)
    if (v) ::setenv(name, v->c_str(), 1);
}

}  // namespace
}  // namespace velun::compositing
