// The access table of the framework commands, driven through the real command channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/access_control.hpp"
#include "config/app_config.hpp"
#include "tests/support/fake_backend.hpp"
#include "velun/plugins/fs.hpp"
#include "velun/plugins/http.hpp"
#include "velun/plugins/shell.hpp"

namespace ludrin {
namespace {
using velun::testing::call;
using velun::testing::FakeBackend;

struct Channel {
  FakeBackend backend;
  std::vector<std::string> launched;
  std::unique_ptr<velun::Runtime> runtime;

  Channel() {
    velun::Builder b;
    auto launcher = [this](const std::string& url) -> std::optional<std::string> {
      launched.push_back(url);
      return std::nullopt;
    };
    b.plugin(std::make_unique<velun::plugins::OpenerPlugin>(launcher))
        .plugin(std::make_unique<velun::plugins::FsPlugin>())
        .commands([](velun::CommandRegistry& r) { r.sync("own_command", [](velun::CommandContext&) -> velun::Reply { return "own"; }); });
    auto ctx = velun::testing::test_context();
    ctx.access = config::access_control();
    runtime = std::make_unique<velun::Runtime>(std::move(b), ctx, backend);
  }
  velun::Reply invoke(const std::string& label, const std::string& command, velun::json args = velun::json::object()) {
    return call(*runtime, backend, command, std::move(args), label);
  }
};

TEST(AccessControl, TableHoldsTheGrantedKeysForMainWindowsOnly) {
  auto table = config::access_table();
  EXPECT_EQ(table.granted.size(), 120u);
  EXPECT_TRUE(table.denied.empty());
  for (const auto& [key, entries] : table.granted) {
    EXPECT_EQ(key.rfind("plugin:", 0), 0u) << key;
    for (const auto& e : entries) {
      EXPECT_EQ(e.windows, (std::vector<std::string>{"main", "main-*"})) << key;
      EXPECT_TRUE(e.webviews.empty() && !e.remote_url) << key;
    }
    for (const char* plugin : {"deep-link", "log", "store"}) EXPECT_NE(velun::acl::plugin_of(key), plugin) << key;
  }
  EXPECT_EQ(table.granted.at("plugin:http|fetch").size(), 2u);
  EXPECT_EQ(table.granted.at("plugin:updater|install").size(), 2u);
  EXPECT_EQ(table.granted.at("plugin:fs|read_file").size(), 1u);
}

TEST(AccessControl, CallsFromWindowsAreAllowedOrRefusedByLabelAndKey) {
  Channel ch;
  const auto hidden = std::filesystem::temp_directory_path() / ".lifecycle-acl-hidden";
  std::filesystem::create_directories(hidden);
  std::ofstream(hidden / "doc.pdf") << "%PDF-1.7";
  const std::string doc = (hidden / "doc.pdf").string();

  struct Case {
    std::string label, command;
    velun::json args;
    std::optional<std::string> error;  // none: the call succeeds
  };
  const std::vector<Case> cases = {
      {"main", "plugin:app|name", {}, std::nullopt},
      {"main-2", "plugin:app|name", {}, std::nullopt},
      {"main-17", "plugin:fs|exists", {{"path", doc}}, std::nullopt},
      {"main", "plugin:fs|read_file", {{"path", doc}}, std::nullopt},  // a hidden folder is in "**"
      {"main", "plugin:fs|write_file", {{"path", doc}}, "Command plugin:fs|write_file not allowed by ACL"},
      {"main", "plugin:fs|remove", {{"path", doc}}, "Command plugin:fs|remove not allowed by ACL"},
      {"main", "plugin:store|get", {}, "Command plugin:store|get not allowed by ACL"},
      {"main", "plugin:deep-link|get_current", {}, "Command plugin:deep-link|get_current not allowed by ACL"},
      {"settings", "plugin:app|name", {}, "Command plugin:app|name not allowed by ACL"},
      {"mainframe", "plugin:fs|exists", {{"path", doc}}, "Command plugin:fs|exists not allowed by ACL"},
      {"", "plugin:app|name", {}, "Command plugin:app|name not allowed by ACL"},
      {"settings", "own_command", {}, std::nullopt},  // the program's own commands are never gated
      {"main", "plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}, std::nullopt},
      {"main", "plugin:opener|open_url", {{"url", "https://example.com/help"}}, std::nullopt},
      {"main", "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {"main", "plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      // granted, but the plugin has no such command
      {"main", "plugin:fs|lstat", {{"path", doc}}, "Command plugin:fs|lstat not found"},
  };
  for (const auto& c : cases) {
    auto reply = ch.invoke(c.label, c.command, c.args.is_null() ? velun::json::object() : c.args);
    if (c.error) {
      EXPECT_TRUE(reply.is_error()) << c.label << " " << c.command;
      EXPECT_EQ(reply.message(), *c.error) << c.label << " " << c.command;
    } else {
      EXPECT_FALSE(reply.is_error()) << c.label << " " << c.command << ": " << reply.message();
    }
  }
  EXPECT_EQ(ch.launched, (std::vector<std::string>{"mailto:someone@example.com", "https://example.com/help"}));
  std::filesystem::remove_all(hidden);
}

TEST(AccessControl, FetchScopeIsTheTrainingServiceOverHttpsOnItsDefaultPort) {
  const std::string host = "training.example";
  auto table = config::access_table("https://" + host);
  velun::acl::Caller main{"main", "main", true, "velun://localhost/index.html"};
  auto decision = velun::acl::check(table, "plugin:http|fetch", main);
  ASSERT_TRUE(decision.allowed());
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://" + host + "/training/api/v1/user", true},
      {"https://" + host, true},
      {"https://" + host + ":443/training/x?y=1", true},
      {"HTTPS://" + host + "/x", true},
      {"http://" + host + "/training/api/v1/user", false},
      {"https://" + host + ":8443/x", false},
      {"https://other.example/x", false},
      {"https://127.0.0.1/x", false},
      {"https://" + host + ".evil.example/x", false},
      {"https://evil.example\\@" + host + "/x", false},
      {"https://user@" + host + "/x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(decision.scope.permits_url(c.url), c.allowed) << c.url;

  // A configured origin with a port matches that port only.
  auto with_port = config::access_table("https://" + host + ":8443");
  auto ported = velun::acl::check(with_port, "plugin:http|fetch", main);
  EXPECT_TRUE(ported.scope.permits_url("https://" + host + ":8443/training/x"));
  EXPECT_FALSE(ported.scope.permits_url("https://" + host + "/training/x"));
  EXPECT_FALSE(ported.scope.permits_url("https://" + host + ":9443/training/x"));

  // Remote pages, deny entries and other labels.
  velun::acl::Caller remote = main;
  remote.local = false;
  EXPECT_EQ(*velun::acl::check(table, "plugin:http|fetch", remote).refusal, "Command plugin:http|fetch not allowed by ACL");
  table.denied["plugin:app|name"].push_back(table.granted.at("plugin:app|name").front());
  EXPECT_FALSE(velun::acl::check(table, "plugin:app|name", main).allowed());
}

TEST(AccessControl, TheHttpPluginFetchesOnlyWithinTheGrantedScope) {
  // Port 1 on loopback: nothing listens, so an allowed call fails at connecting, not at the scope.
  const std::string origin = "https://127.0.0.1:1";
  FakeBackend backend;
  velun::Builder b;
  b.plugin(std::make_unique<velun::plugins::HttpPlugin>());
  auto ctx = velun::testing::test_context();
  ctx.access = velun::acl::make_access_check(config::access_table(origin), [](const std::string&) { return true; });
  velun::Runtime rt(std::move(b), ctx, backend);
  auto fetch = [&](const std::string& url) {
    return call(rt, backend, "plugin:http|fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
  };
  auto allowed = fetch(origin + "/training/api/v1/user");
  EXPECT_TRUE(allowed.is_error() || allowed.value().is_number()) << allowed.message();
  if (allowed.is_error()) {
    EXPECT_EQ(allowed.message().find("not allowed on the configured scope"), std::string::npos);
  }
  for (std::string url : {"https://127.0.0.1:2/x", "http://127.0.0.1:1/x", "https://127.0.0.1/x"}) {
    auto refused = fetch(url);
    ASSERT_TRUE(refused.is_error()) << url;
    EXPECT_EQ(refused.message(), "url not allowed on the configured scope: " + url);
  }
}

TEST(AccessControl, ScopeMatchingOfPathsAndDenyOverAllow) {
  struct Case {
    std::string pattern, path;
    bool match;
  };
  const std::vector<Case> cases = {
      {"**", "/home/u/.config/x.pdf", true}, {"**", "relative/.hidden", true}, {"**", "", true},
      {"/home/*", "/home/u", true},           {"/home/*", "/home/u/x", false}, {"/home/**", "/home/u/x", true},
      {"/a/?.pdf", "/a/b.pdf", true},         {"/a/?.pdf", "/a//.pdf", false}, {"*.pdf", "/a/b.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(velun::path_glob_match(c.pattern, c.path), c.match) << c.pattern << " " << c.path;

  velun::CommandScope scope{{{{"path", "**"}}}, {{{"path", "/secret/**"}}}};
  EXPECT_TRUE(scope.permits_path("/docs/a.pdf"));
  EXPECT_FALSE(scope.permits_path("/secret/a.pdf"));
  EXPECT_FALSE(velun::CommandScope{}.permits_path("/docs/a.pdf"));
}

}  // namespace
}  // namespace ludrin
