// The default PDF application over GIO, in throw-away XDG folders: this program never reads
// or changes the user's real desktop settings. The folders are set before GIO first looks.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "src/commands/default_app.hpp"
#include "src/commands/platform.hpp"
#include "tests/src/commands/quiet_home.hpp"

namespace ludrin {
namespace {
namespace fs = std::filesystem;

fs::path g_root;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(DefaultPdfApplication, AnotherReaderThenThisProgramAfterTheRequest) {
  // The install step puts this program's entry in place; another reader holds the default.
  const std::string script = std::string(LUDRIN_SOURCE_DIR) + "/scripts/install-desktop-entry.sh /bin/true";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const fs::path entry = g_root / "data/applications" / default_app::kDesktopEntryId;
  ASSERT_TRUE(fs::exists(entry));
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Exec=\"/usr/bin/true\" %U\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=x-scheme-handler/diduzidavez;application/pdf;\n"), std::string::npos);

  auto registry = default_app::gio_registry();
  testing::LogCapture log;
  EXPECT_FALSE(default_app::is_default_pdf_handler(*registry));
  std::string failure;
  EXPECT_EQ(default_app::set_as_default_pdf_handler(*registry, failure), "set_successfully");
  EXPECT_TRUE(default_app::is_default_pdf_handler(*registry));
  auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "🔍 Checking if app is default PDF handler"));
  EXPECT_TRUE(has_line(lines, "GIO PDF handler: org.example.OtherReader"));
  EXPECT_TRUE(has_line(lines, "⚙️ Attempting to set as default PDF handler"));
  EXPECT_TRUE(has_line(lines, "Successfully set as default PDF handler on GIO"));
  EXPECT_TRUE(has_line(lines, "GIO PDF handler: com.diduzidavez.desktop"));

  // The choice landed in the temporary configuration folder, nowhere else.
  std::ifstream mimeapps(g_root / "config/mimeapps.list");
  std::string list((std::istreambuf_iterator<char>(mimeapps)), {});
  EXPECT_NE(list.find("application/pdf=com.diduzidavez.desktop.desktop"), std::string::npos) << list;
}

// A registry that answers what a test scripts.
class Scripted : public default_app::PdfHandlerRegistry {
 public:
  std::optional<std::string> handler;
  int status = 0;
  std::string facility() const override { return "GIO"; }
  std::optional<std::string> default_handler() override { return handler; }
  int make_default(const std::string&, std::string& detail) override {
    detail = "refused";
    return status;
  }
};

TEST(DefaultPdfApplication, IdentifierComparisonNoHandlerAndRefusal) {
  Scripted registry;
  struct Case {
    std::optional<std::string> handler;
    bool is_default;
  };
  for (const auto& c : std::vector<Case>{{"com.diduzidavez.desktop", true}, {"com.diduzidavez.Desktop", false},
                                          {"com.diduzidavez.desktop2", false}, {"com.diduzidavez.deskto", false},
                                          {std::nullopt, false}}) {
    registry.handler = c.handler;
    EXPECT_EQ(default_app::is_default_pdf_handler(registry), c.is_default) << c.handler.value_or("(none)");
  }
  testing::LogCapture log;
  registry.handler.reset();
  default_app::is_default_pdf_handler(registry);
  registry.status = -54;
  std::string failure;
  EXPECT_EQ(default_app::set_as_default_pdf_handler(registry, failure), std::nullopt);
  EXPECT_EQ(failure, "GIO returned status: -54");
  auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "No default PDF handler found"));
  EXPECT_TRUE(has_line(lines, "GIO returned status: -54"));

  // A missing entry is refused by GIO itself.
  auto gio = default_app::gio_registry();
  std::string detail;
  EXPECT_NE(gio->make_default("org.example.Missing", detail), 0);
  EXPECT_NE(detail.find("org.example.Missing.desktop"), std::string::npos);
}

TEST(PlatformQuery, BuiltForLinux) { EXPECT_EQ(desktop_os(), "linux"); }

}  // namespace
}  // namespace ludrin

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char tmpl[] = "/tmp/ludrin-default-app-XXXXXX";
  ludrin::g_root = mkdtemp(tmpl);
  const auto& root = ludrin::g_root;
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root / "system-data").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "system-config").c_str(), 1);
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CURRENT_DESKTOP");
  ludrin::write(root / "data/applications/org.example.OtherReader.desktop",
                "[Desktop Entry]\nType=Application\nName=Other Reader\nExec=/bin/true %f\n"
                "MimeType=application/pdf;\n");
  ludrin::write(root / "config/mimeapps.list",
                "[Default Applications]\napplication/pdf=org.example.OtherReader.desktop\n");
  int rc = RUN_ALL_TESTS();
  std::filesystem::remove_all(root);
  return rc;
}
