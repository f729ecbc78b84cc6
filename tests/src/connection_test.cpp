/*
 * Drives the connection commands end to end: a case writes the store file as raw JSON text, builds
 * an App on that data folder, sends commands by name and compares the answer text, the file and
 * the in-memory state. File and state are separate: the state starts at the defaults and follows
 * the store once a command reads or writes it. Tables that write a store wipe the data folder
 * before a case, so that a stored lock or flag cannot carry over. The log lines are compared too,
 * because they show how far a command got before it refused.
 */
#include <gtest/gtest.h>

#include "src/commands/connection/connection.hpp"
#include "src/utils/logging.hpp"
#include "tests/support/connection_fixture.hpp"

namespace ludrin {
namespace {
using namespace ludrin::testing;
using velun::json;

class Connection : public TempRoot {};

TEST_F(Connection, ReadingRulesOfTheStoredConnection) {
  // Answers are compared as text, so the key order and the explicit null for the server are part
  // of what is expected.
  const std::string defaults =
      R"({"mode":"saas","server_config":null,"lock_connection_mode":false,"require_sign_in":false,"cloud_only":false,"local_processing_only":false})";
  struct Case {
    const char* file;  // nullptr: no file
    const char* answer;
  } cases[] = {
      {nullptr, defaults.c_str()},
      {"not json", defaults.c_str()},
      {"[1,2]", defaults.c_str()},
      {R"({"connection_mode":"selfhosted","server_config":{"url":" http://h:8080 ","port":1},"lock_connection_mode":true})",
       R"({"mode":"selfhosted","server_config":{"url":" http://h:8080 "},"lock_connection_mode":true,"require_sign_in":false,"cloud_only":false,"local_processing_only":false})"},
      {R"({"connection_mode":{"local":null},"server_config":["http://a"]})",
       R"({"mode":"local","server_config":{"url":"http://a"},"lock_connection_mode":false,"require_sign_in":false,"cloud_only":false,"local_processing_only":false})"},
      // Display names, other casing, other types and malformed objects read as the default.
      {R"({"connection_mode":"SelfHosted"})", defaults.c_str()},
      {R"({"connection_mode":"LOCAL"})", defaults.c_str()},
      {R"({"connection_mode":1})", defaults.c_str()},
      {R"({"connection_mode":{"local":null,"saas":null}})", defaults.c_str()},
      {R"({"connection_mode":{"local":1}})", defaults.c_str()},
      {R"({"server_config":{"URL":"http://a"}})", defaults.c_str()},
      {R"({"server_config":"http://a"})", defaults.c_str()},
      {R"({"server_config":["http://a","http://b"]})", defaults.c_str()},
      {R"({"server_config":{"url":5}})", defaults.c_str()},
      // Only JSON true counts.
      {R"({"lock_connection_mode":"true","require_sign_in":1,"local_processing_only":"yes"})", defaults.c_str()},
      {R"({"require_sign_in":true,"local_processing_only":true})",
       R"({"mode":"saas","server_config":null,"lock_connection_mode":false,"require_sign_in":true,"cloud_only":false,"local_processing_only":true})"},
      // cloud_only, and saas_only only when cloud_only is absent.
      {R"({"saas_only":true})",
       R"({"mode":"saas","server_config":null,"lock_connection_mode":false,"require_sign_in":false,"cloud_only":true,"local_processing_only":false})"},
      {R"({"cloud_only":"true","saas_only":true})", defaults.c_str()},
      {R"({"cloud_only":null,"saas_only":true})", defaults.c_str()},
      {R"({"cloud_only":false,"saas_only":true})", defaults.c_str()},
      {R"({"cloud_only":true,"saas_only":false})",
       R"({"mode":"saas","server_config":null,"lock_connection_mode":false,"require_sign_in":false,"cloud_only":true,"local_processing_only":false})"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.file ? tc.file : "<no file>");
    fs::remove_all(data);
    if (tc.file) spit(store_file(), tc.file);
    App app(data);
    EXPECT_EQ(app.text("get_connection_config"), tc.answer);
    // The in-memory state follows what was read.
    auto answer = json::parse(tc.answer);
    // Taken after the command on purpose: until the connection has been read, the state still
    // holds the defaults.
    auto state = app.state();
    // json_name gives the stored spelling, such as selfhosted. The log lines show SelfHosted,
    // which the store reader does not accept.
    EXPECT_EQ(json_name(state.mode), answer["mode"].get<std::string>());
    EXPECT_EQ(state.server_config.has_value(), !answer["server_config"].is_null());
    EXPECT_EQ(state.lock_connection_mode, answer["lock_connection_mode"].get<bool>());
    // Reading never repairs the file.
    if (tc.file) {
      // The raw text is compared, not the parsed JSON, so a rewrite that merely changed spacing or
      // dropped the unused port key would fail as well.
      EXPECT_EQ(slurp(store_file()), tc.file);
    }
  }
}

// Building the App does not load the connection. Code that looks at the state before a command has
// read the store sees Saas without a server, even though selfhosted is on disk.
TEST_F(Connection, StateStartsAtTheDefaultsWhateverTheStoreSays) {
  spit(store_file(), R"({"connection_mode":"selfhosted","server_config":{"url":"http://h"}})");
  App app(data);
  EXPECT_EQ(app.state().mode, ConnectionMode::Saas);
  EXPECT_FALSE(app.state().server_config);
}

// Calls the rule function directly, without a store. The cloud rule is decided first: with both
// flags set, SelfHosted gets the cloud text and not the sign-in text. With sign-in alone, Local is
// refused even with a server, Saas passes once a server is given, and SelfHosted passes even
// without one.
TEST_F(Connection, ManagedConnectionRules) {
  // Both are optionals so that the conditional expression in the loop has a single type.
  const std::optional<ServerConfig> none, server = ServerConfig{"http://h"};
  const std::string cloud = "Your administrator requires Vantorel Cloud sign-in";
  const std::string sign_in = "Your administrator requires sign-in before using this app";
  struct Case {
    bool require_sign_in, cloud_only;
    ConnectionMode mode;
    bool with_server;
    std::string refusal;
  } cases[] = {
      {false, false, ConnectionMode::Local, false, ""},
      {false, true, ConnectionMode::SelfHosted, true, cloud},
      {true, true, ConnectionMode::SelfHosted, true, cloud},
      {false, true, ConnectionMode::Saas, false, ""},
      {true, false, ConnectionMode::Local, true, sign_in},
      {true, false, ConnectionMode::Saas, false, sign_in},
      {true, false, ConnectionMode::Saas, true, ""},
      {true, false, ConnectionMode::SelfHosted, false, ""},
  };
  for (const auto& tc : cases) {
    auto got = validate_managed_connection(tc.require_sign_in, tc.cloud_only, tc.mode, tc.with_server ? server : none);
    // value_or lets an empty refusal in the table stand for "allowed".
    EXPECT_EQ(got.value_or(""), tc.refusal) << tc.require_sign_in << tc.cloud_only << display_name(tc.mode);
  }
}

TEST_F(Connection, SetConnectionModeStoresValidatesAndHonoursTheLock) {
  struct Case {
    const char* name;
    const char* file;
    json args;
    std::string answer;
    json expect_store;  // the whole stored object afterwards
    std::vector<std::string> logs;
  } cases[] = {
      {"stores and completes setup", nullptr,
       {{"mode", "selfhosted"}, {"serverConfig", {{"url", "http://h"}}}, {"lockConnectionMode", true}}, "null",
       {{"connection_mode", "selfhosted"}, {"server_config", {{"url", "http://h"}}}, {"lock_connection_mode", true},
        {"setup_completed", true}},
       {"Setting connection mode: SelfHosted", "Connection mode saved successfully"}},
      {"no server deletes it; no lock argument keeps the stored lock",
       R"({"server_config":{"url":"http://old"},"lock_connection_mode":false,"extra":[1]})",
       {{"mode", {{"local", nullptr}}}, {"serverConfig", nullptr}}, "null",
       {{"connection_mode", "local"}, {"lock_connection_mode", false}, {"setup_completed", true}, {"extra", {1}}},
       {"Setting connection mode: Local", "Connection mode saved successfully"}},
      {"locked: only the setup flag changes", R"({"lock_connection_mode":true,"connection_mode":"selfhosted"})",
       {{"mode", "local"}, {"lockConnectionMode", false}}, "null",
       {{"lock_connection_mode", true}, {"connection_mode", "selfhosted"}, {"setup_completed", true}},
       {"Setting connection mode: Local",
        "set_connection_mode called while lock_connection_mode=true — preserving connection settings, but marking "
        "setup as completed"}},
      {"cloud-only refusal comes before the lock", R"({"saas_only":true,"lock_connection_mode":true})",
       {{"mode", "selfhosted"}, {"serverConfig", {{"url", "http://h"}}}},
       "error: Your administrator requires Vantorel Cloud sign-in",
       {{"saas_only", true}, {"lock_connection_mode", true}}, {"Setting connection mode: SelfHosted"}},
      {"sign-in required, saas without a server", R"({"require_sign_in":true})", {{"mode", "saas"}},
       "error: Your administrator requires sign-in before using this app", {{"require_sign_in", true}},
       {"Setting connection mode: SaaS"}},
      {"sign-in required, saas with a server", R"({"require_sign_in":true})",
       {{"mode", "saas"}, {"serverConfig", {"http://h"}}}, "null",
       {{"require_sign_in", true}, {"connection_mode", "saas"}, {"server_config", {{"url", "http://h"}}},
        {"setup_completed", true}},
       {"Setting connection mode: SaaS", "Connection mode saved successfully"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(data);
    if (tc.file) spit(store_file(), tc.file);
    DiagCapture logs;
    App app(data);
    EXPECT_EQ(app.text("set_connection_mode", tc.args), tc.answer);
    // A call that is refused without a file beforehand leaves nothing to read back, so the store
    // is not compared in that case.
    if (tc.file || tc.answer == "null") {
      EXPECT_EQ(stored(), tc.expect_store);
    }
    std::vector<std::string> lines;
    // Only the message of a record is kept. Order and number still count, so one additional log
    // line in the command breaks a case.
    for (auto& [_, m] : logs.take()) lines.push_back(m);
    EXPECT_EQ(lines, tc.logs);
  }
}

// One App serves all the calls, so each call starts from what the previous one left in the store
// and in the state.
TEST_F(Connection, SetConnectionModeUpdatesTheStateOnlyWhenUnlocked) {
  App app(data);
  ASSERT_EQ(app.text("set_connection_mode", {{"mode", "selfhosted"}, {"serverConfig", {{"url", "u"}}}}), "null");
  EXPECT_EQ(app.state().mode, ConnectionMode::SelfHosted);
  EXPECT_EQ(app.state().server_config, ServerConfig{"u"});
  // With no lock argument and no stored lock, the connection stays unlocked, which is what lets
  // the next call through.
  EXPECT_FALSE(app.state().lock_connection_mode);
  // The lock does not bind the call that sets it: local is taken over together with the lock.
  // Leaving out serverConfig clears the server, just as passing null does.
  ASSERT_EQ(app.text("set_connection_mode", {{"mode", "local"}, {"lockConnectionMode", true}}), "null");
  EXPECT_TRUE(app.state().lock_connection_mode);
  EXPECT_FALSE(app.state().server_config);
  // Now locked: the next call cannot clear the lock or change the connection.
  ASSERT_EQ(app.text("set_connection_mode", {{"mode", "saas"}, {"lockConnectionMode", false}}), "null");
  // The locked call answered null like a successful one, so only the state and the stored
  // connection can show that saas was not taken over.
  EXPECT_EQ(app.state().mode, ConnectionMode::Local);
  EXPECT_EQ(app.text("get_connection_config"),
            R"({"mode":"local","server_config":null,"lock_connection_mode":true,"require_sign_in":false,"cloud_only":false,"local_processing_only":false})");
}

// Arguments are decoded before the command does its work: a bad one leaves neither the "Setting
// connection mode" line nor a store file. A caller can thus tell a malformed request from a
// refusal by the rules, which is logged first.
TEST_F(Connection, ArgumentRefusalsComeBeforeAnythingHappens) {
  DiagCapture logs;
  App app(data);
  struct Case {
    json args;
    std::string prefix;
  } cases[] = {
      {json::object(), "error: invalid args `mode` for command `set_connection_mode`: "},
      {{{"mode", "Local"}}, "error: invalid args `mode` for command `set_connection_mode`: unknown variant `Local`, expected one of `saas`, `selfhosted`, `local`"},
      {{{"mode", "local"}, {"serverConfig", "http://h"}}, "error: invalid args `serverConfig` for command `set_connection_mode`: "},
      {{{"mode", "local"}, {"lockConnectionMode", "yes"}}, "error: invalid args `lockConnectionMode` for command `set_connection_mode`: "},
  };
  for (const auto& tc : cases) {
    auto got = app.text("set_connection_mode", tc.args);
    // Comparing the beginning leaves the decoder's detail open where the prefix ends in a colon.
    // If the answer is shorter than the prefix, substr returns what there is and the comparison
    // fails without throwing.
    EXPECT_EQ(got.substr(0, tc.prefix.size()), tc.prefix) << got;
  }
  EXPECT_TRUE(logs.take().empty());
  EXPECT_FALSE(fs::exists(store_file()));
}

// Setup counts as completed only for the JSON value true. The text "true" and the number 1 still
// mean a first launch.
TEST_F(Connection, FirstLaunchAndItsReset) {
  struct Case {
    const char* file;
    const char* first;
  } cases[] = {{nullptr, "true"},
               {R"({"setup_completed":true})", "false"},
               {R"({"setup_completed":"true"})", "true"},
               {R"({"setup_completed":1})", "true"}};
  for (const auto& tc : cases) {
    fs::remove_all(data);
    if (tc.file) spit(store_file(), tc.file);
    App app(data);
    EXPECT_EQ(app.text("is_first_launch"), tc.first) << (tc.file ? tc.file : "");
  }
  // The last table case left a store behind; the reset part has to start without one.
  fs::remove_all(data);
  DiagCapture logs;
  App app(data);
  ASSERT_EQ(app.text("set_connection_mode", {{"mode", "selfhosted"}, {"serverConfig", {{"url", "u"}}}}), "null");
  EXPECT_EQ(app.text("is_first_launch"), "false");
  // Drops the lines of the setup call, so the two records counted below belong to the reset alone.
  logs.take();
  EXPECT_EQ(app.text("reset_setup_completion"), "null");
  EXPECT_EQ(app.text("is_first_launch"), "true");
  // The reset writes false instead of removing the key, and it leaves the chosen connection mode
  // in place.
  EXPECT_EQ(stored()["setup_completed"], false);
  EXPECT_EQ(stored()["connection_mode"], "selfhosted");
  auto records = logs.take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second, "Resetting setup completion flag");
  EXPECT_EQ(records[1].second, "Setup completion flag reset successfully");
}

TEST_F(Connection, StoreFailuresGiveTheCommandTexts) {
  // A plain file where a parent folder is needed makes the data folder impossible to create, even
  // for a user whom permission bits do not stop.
  spit(root / "blocker", "x");
  App app(root / "blocker" / "data");
  // The state is not rolled back when saving fails, so after this error memory says Local while
  // nothing has reached the disk.
  auto save = app.text("set_connection_mode", {{"mode", "local"}});
  // rfind with position 0 can match at the very start only, which makes this a prefix test.
  EXPECT_EQ(save.rfind("error: Failed to save store: ", 0), 0u) << save;
  EXPECT_EQ(app.state().mode, ConnectionMode::Local) << "the state keeps the new values";
  EXPECT_EQ(app.text("reset_setup_completion").rfind("error: Failed to save store: ", 0), 0u);

  velun::testing::FakeBackend backend;
  velun::Builder builder;
  // This callback yields no folder at all, so opening the store already fails, before any save is
  // tried. That is why the text differs from the one above.
  builder.plugin(std::make_unique<velun::store::StorePlugin>([] { return std::optional<fs::path>(); }))
      .manage<AppConnectionState>()
      .commands(register_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), backend, 1);
  for (const char* cmd : {"get_connection_config", "is_first_launch", "reset_setup_completion", "get_user_info"}) {
    auto r = velun::testing::call(rt, backend, cmd);
    // The reply is read directly here, so its message comes without the "error: " that app.text()
    // shows in front.
    EXPECT_EQ(r.message().rfind("Failed to access store: ", 0), 0u) << cmd << ": " << r.message();
  }
  // These two readers report no failure. Without a store they fall back to prompt and unlocked,
  // and to false.
  EXPECT_EQ(velun::testing::call(rt, backend, "get_update_mode").value_text(), R"({"mode":"prompt","locked":false})");
  EXPECT_FALSE(login_agreement_enabled(rt.app()));
}

TEST_F(Connection, LoginAgreementFlag) {
  // Naming std::pair in the first element fixes the type of the list; the bare braces after it
  // could not be deduced by themselves.
  for (auto [file, expected] : {std::pair{"{}", false}, {R"({"login_agreement_enabled":true})", true},
                                {R"({"login_agreement_enabled":"true"})", false}}) {
    fs::remove_all(data);
    spit(store_file(), file);
    App app(data);
    EXPECT_EQ(login_agreement_enabled(app.handle()), expected) << file;
  }
}

// Rows with args set the mode first and then read it back; the others just read. As with the
// connection mode, a name or a single-key object is accepted, in the store and as an argument. The
// lock works differently from the connection lock: it answers with an error instead of null. It
// too needs JSON true, so with "true" as text the change to prompt goes through.
TEST_F(Connection, UpdateMode) {
  struct Case {
    const char* file;
    json args;  // null: only read
    std::string set_answer;
    std::string info_after;
    std::string log;  // the progress-log line of the set, if any
  } cases[] = {
      {nullptr, nullptr, "", R"({"mode":"prompt","locked":false})", ""},
      {R"({"update_mode":"Auto"})", nullptr, "", R"({"mode":"prompt","locked":false})", ""},
      {R"({"update_mode":1})", nullptr, "", R"({"mode":"prompt","locked":false})", ""},
      {R"({"update_mode":{"auto":null}})", nullptr, "", R"({"mode":"auto","locked":false})", ""},
      {R"({"update_mode":"disabled","update_mode_locked":true})", {{"mode", "auto"}},
       "error: Update mode is locked by your administrator", R"({"mode":"disabled","locked":true})",
       "⚠️ set_update_mode(Auto) rejected — mode is locked by provisioning"},
      {R"({"update_mode":"auto","update_mode_locked":"true"})", {{"mode", "prompt"}}, "null",
       R"({"mode":"prompt","locked":false})", "⚙️ User set update mode to Prompt"},
      {nullptr, {{"mode", {{"disabled", nullptr}}}}, "null", R"({"mode":"disabled","locked":false})",
       "⚙️ User set update mode to Disabled"},
      {nullptr, {{"mode", "never"}},
       "error: invalid args `mode` for command `set_update_mode`: unknown variant `never`, expected one of `prompt`, `auto`, `disabled`",
       R"({"mode":"prompt","locked":false})", ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.file ? tc.file : "<no file>");
    // Rows without a file follow rows that wrote one, and a leftover update_mode would be read as
    // theirs.
    fs::remove_all(data);
    if (tc.file) spit(store_file(), tc.file);
    App app(data);
    // get_logs() is not tied to an App and may still hold lines from earlier cases, so the size is
    // compared with this count and not with zero.
    auto before = get_logs().size();
    ::testing::internal::CaptureStdout();
    if (!tc.args.is_null()) EXPECT_EQ(app.text("set_update_mode", tc.args), tc.set_answer);
    ::testing::internal::GetCapturedStdout();
    auto logs = get_logs();
    if (tc.log.empty()) {
      EXPECT_EQ(logs.size(), before);
    } else {
      ASSERT_FALSE(logs.empty());
      // Whatever stands before the colon in the line is left open; the text after it has to match.
      EXPECT_NE(logs.back().find(": " + tc.log), std::string::npos) << logs.back();
    }
    // Read after a refused set as well, to show that the stored mode did not move: the locked row
    // stays at disabled.
    EXPECT_EQ(app.text("get_update_mode"), tc.info_after);
  }
}

// One App takes the record through saving, replacing, refusal and clearing. A save replaces the
// whole record: bob with a null email does not inherit e@x from the save before.
TEST_F(Connection, UserInfo) {
  App app(data);
  EXPECT_EQ(app.text("get_user_info"), "null");
  EXPECT_EQ(app.text("save_user_info", {{"username", "ann"}}), "null");
  // An email that was not given is stored as an explicit null, not left out.
  EXPECT_EQ(stored()["user_info"], json({{"username", "ann"}, {"email", nullptr}}));
  EXPECT_EQ(app.text("get_user_info"), R"({"username":"ann","email":null})");
  // An empty username is accepted and still counts as a stored user, unlike no record at all.
  EXPECT_EQ(app.text("save_user_info", {{"username", ""}, {"email", "e@x"}}), "null");
  EXPECT_EQ(app.text("get_user_info"), R"({"username":"","email":"e@x"})");
  EXPECT_EQ(app.text("save_user_info", {{"username", "bob"}, {"email", nullptr}}), "null");
  EXPECT_EQ(app.text("get_user_info"), R"({"username":"bob","email":null})");
  EXPECT_EQ(app.text("save_user_info", {{"email", "e"}}).rfind("error: invalid args `username`", 0), 0u);
  EXPECT_EQ(app.text("save_user_info", {{"username", "a"}, {"email", 5}}).rfind("error: invalid args `email`", 0), 0u);
  EXPECT_EQ(app.text("clear_user_info"), "null");
  EXPECT_EQ(app.text("get_user_info"), "null");
  EXPECT_FALSE(stored().contains("user_info"));
  // Clearing again with nothing stored is not an error.
  EXPECT_EQ(app.text("clear_user_info"), "null");

  // Stored shapes that still read as a user. An object needs a username but may lack the email,
  // while an email of the wrong type voids the whole record. The array form needs both places
  // filled: ["a",null] is a user, ["a"] is not.
  struct Case {
    const char* stored;
    const char* answer;
  } cases[] = {
      {R"("ann")", "null"},
      {R"({"email":"e"})", "null"},
      {R"({"username":"a","email":3})", "null"},
      {R"(["a","e@x"])", R"({"username":"a","email":"e@x"})"},
      {R"(["a",null])", R"({"username":"a","email":null})"},
      {R"(["a"])", "null"},
      {R"({"username":"a","extra":1})", R"({"username":"a","email":null})"},
  };
  for (const auto& tc : cases) {
    fs::remove_all(data);
    spit(store_file(), std::string(R"({"user_info":)") + tc.stored + "}");
    App fresh(data);
    EXPECT_EQ(fresh.text("get_user_info"), tc.answer) << tc.stored;
    // Even a record that answers null stays in the file, so reading does not delete what it cannot
    // use.
    EXPECT_EQ(json::parse(slurp(store_file()))["user_info"], json::parse(tc.stored)) << "left in place";
  }
}

}  // namespace
}  // namespace ludrin
