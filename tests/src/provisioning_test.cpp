/*
 * Tests how a provisioning file is read, checked, applied to the stored connection settings and
 * then removed, kept or set aside. parse_provisioning is tested alone on text; the fixture then
 * puts files in a system and a per-user folder and runs apply_provisioning_if_present on them.
 * Runs are judged by their outcome, the log lines, the stored JSON, the in-memory state and what
 * is left on disk. A bad machine-wide file is fatal, while a bad per-user file becomes a notice as
 * long as a recovery copy can be made.
 */
#include "src/commands/connection/provisioning.hpp"

#include <gtest/gtest.h>

#include "src/utils/logging.hpp"
#include "src/utils/text.hpp"
#include "tests/support/connection_fixture.hpp"

namespace ludrin {
namespace {
using namespace ludrin::testing;
using velun::json;
using Kind = ProvisioningOutcome::Kind;

// Accepted input includes unknown keys, null values and whitespace around the object. cloudOnly
// and saasOnly are two names for one field, so giving both counts as a duplicate, and the error
// names the second one.
TEST(ProvisioningParse, StrictReading) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"{}", ""},
      {" \t\r\n{\"serverUrl\": null, \"other\": [1]} \n\t", ""},
      {"", "Failed to parse provisioning file: parse error at line 1, column 1"},
      {"\xEF\xBB\xBF{}", "Failed to parse provisioning file: unexpected byte-order mark at line 1, column 1"},
      {"{} x", "Failed to parse provisioning file: parse error at line 1, column 4"},
      {"{}\f", "Failed to parse provisioning file: parse error"},
      {"{\"requireSignIn\": true, \"requireSignIn\": false}", "Failed to parse provisioning file: duplicate field `requireSignIn`"},
      {"{\"cloudOnly\": true, \"saasOnly\": true}", "Failed to parse provisioning file: duplicate field `saasOnly`"},
      {"[]", "Failed to parse provisioning file: invalid type: sequence, expected struct ProvisioningConfig"},
      {"{\"serverUrl\": 5}", "Failed to parse provisioning file: invalid type: integer `5`, expected a string for key `serverUrl`"},
      {"{\"cloudOnly\": \"true\"}", "Failed to parse provisioning file: invalid type: string \"true\", expected a boolean for key `cloudOnly`"},
      {"{\"updateMode\": \"Auto\"}", "Failed to parse provisioning file: unknown variant `Auto`, expected one of `prompt`, `auto`, `disabled` for key `updateMode`"},
      {"{\"updateMode\": {\"auto\": null}}", ""},
  };
  for (const auto& tc : cases) {
    auto got = parse_provisioning(tc.text);
    if (tc.error.empty()) {
      EXPECT_TRUE(got.config) << tc.text << ": " << got.error;
    } else {
      EXPECT_FALSE(got.config) << tc.text;
      // Compares only the start of the message, so the table can leave out the wording that
      // follows. In the case with a stray x, that x is the fourth character, hence column 4.
      EXPECT_EQ(got.error.substr(0, tc.error.size()), tc.error) << tc.text;
    }
  }
  // The doubled backslash leaves the escape for the JSON parser, so trimming meets a real no-break
  // space after the plain one and removes both, plus the trailing space and line feed.
  auto c = parse_provisioning("{\"serverUrl\": \" \\u00a0http://h \\n\", \"saasOnly\": true}").config;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->server_url, "http://h");
  EXPECT_EQ(c->cloud_only, true);
  EXPECT_FALSE(parse_provisioning("{\"serverUrl\": \" \\t \"}").config->server_url) << "blanks only count as absent";
}

// Gives each test its own system and per-user provisioning folders, and a helper that isolates the
// log lines of one call.
class Provisioning : public TempRoot {
 protected:
  // The base runs first, since both folders are placed under its root.
  void SetUp() override {
    TempRoot::SetUp();
    places.system_dir = root / "etc" / "Ludrin Rivor";
    places.user_dir = root / "share" / "Ludrin Rivor";
  }
  fs::path system_file() const { return places.system_dir / kProvisioningFileName; }
  fs::path user_file() const { return places.user_dir / kProvisioningFileName; }
  // Runs one apply and answers the outcome with the progress-log lines it wrote.
  ProvisioningOutcome apply(App& app, std::vector<std::string>& lines) {
    // The log ring is shared with earlier tests in the process, so the new lines are found by
    // comparing its content before and after the call.
    auto before = get_logs();
    ::testing::internal::CaptureStdout();
    auto out = apply_provisioning_if_present(app.handle(), places);
    ::testing::internal::GetCapturedStdout();
    auto after = get_logs();
    lines.clear();
    // The ring drops its oldest lines when full: find where the old content ends in the new.
    std::size_t dropped = 0;
    // Tries the smallest shift first: the old lines without the dropped ones must equal the start
    // of the new content. With 100 lines before and 2 added to a full ring, a shift of 2 matches
    // and indexes 98 and 99 are new. The size test comes first so that std::equal does not read
    // past the end of after. If nothing overlaps, the whole ring counts as new.
    while (dropped < before.size() &&
           !(before.size() - dropped <= after.size() &&
             std::equal(before.begin() + static_cast<long>(dropped), before.end(), after.begin())))
      ++dropped;
    for (std::size_t i = before.size() - dropped; i < after.size(); ++i)
      lines.push_back(after[i].substr(after[i].find(": ") + 2));
    return out;
  }
  ProvisioningPlaces places;
};

TEST_F(Provisioning, NoFileDoesNothing) {
  App app(data);
  std::vector<std::string> lines;
  auto out = apply(app, lines);
  EXPECT_EQ(out.kind, Kind::Ok);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(Provisioning, ApplyOrderAndEffects) {
  struct Case {
    const char* name;
    bool machine_wide;
    const char* stored;  // connection.json before
    const char* file;
    // The complete store content, so an unexpected extra key fails the case too. Null means the
    // call must leave the store as it was.
    json expect_store;
    std::vector<std::string> logs;  // after the detection line
    // True for machine-wide files and for files with nothing to apply; an applied per-user file is
    // deleted.
    bool file_stays;
    ConnectionState state;
  } cases[] = {
      {"per-user server url, trimmed, locked", false, nullptr,
       R"({"serverUrl":"  https://pdf.example  ","lockConnectionMode":true,"requireSignIn":true,"unknown":1})",
       {{"require_sign_in", true}, {"connection_mode", "selfhosted"}, {"server_config", {{"url", "https://pdf.example"}}},
        {"lock_connection_mode", true}, {"setup_completed", true}},
       {"✅ Provisioning file applied and removed"}, false,
       {ConnectionMode::SelfHosted, ServerConfig{"https://pdf.example"}, true}},
      {"machine-wide update mode is locked and stays", true, R"({"update_mode":"auto"})", R"({"updateMode":"disabled"})",
       {{"update_mode", "disabled"}, {"update_mode_locked", true}},
       {"🧩 Provisioning set update mode to Disabled (locked=true)",
        "ℹ️ Provisioning applied from system location; leaving file in place"},
       true, {}},
      {"per-user update mode is unlocked", false, R"({"update_mode_locked":true})", R"({"updateMode":{"auto":null}})",
       {{"update_mode", "auto"}, {"update_mode_locked", false}},
       {"🧩 Provisioning set update mode to Auto (locked=false)", "✅ Provisioning file applied and removed"}, false, {}},
      {"login agreement alone", false, nullptr, R"({"loginAgreementEnabled":false})",
       {{"login_agreement_enabled", false}},
       {"🧩 Provisioned login agreement enabled = false", "✅ Provisioning file applied and removed"}, false, {}},
      {"nothing to do: empty object", false, R"({"x":1})", "{}", {{"x", 1}},
       {"⚠️ Provisioning file has no actionable fields (serverUrl/updateMode/loginAgreement); skipping apply"}, true, {}},
      {"nothing to do: lock alone and blank url", true, nullptr, R"({"lockConnectionMode":true,"serverUrl":"   "})",
       nullptr,
       {"⚠️ Provisioning file has no actionable fields (serverUrl/updateMode/loginAgreement); skipping apply"}, true, {}},
      {"cloud-only enforcement with stored saas keeps the server", false,
       R"({"connection_mode":"saas","server_config":{"url":"https://keep"},"lock_connection_mode":true,"saas_only":false})",
       R"({"cloudOnly":true})",
       {{"cloud_only", true}, {"connection_mode", "saas"}, {"server_config", {{"url", "https://keep"}}},
        {"lock_connection_mode", false}},
       {"✅ Provisioning file applied and removed"}, false, {ConnectionMode::Saas, ServerConfig{"https://keep"}, false}},
      {"cloud-only enforcement with stored selfhosted drops the server", false,
       R"({"connection_mode":"selfhosted","server_config":{"url":"https://drop"}})", R"({"saasOnly":true,"localProcessingOnly":true})",
       {{"cloud_only", true}, {"local_processing_only", true}, {"connection_mode", "saas"}, {"lock_connection_mode", false}},
       {"✅ Provisioning file applied and removed"}, false, {ConnectionMode::Saas, std::nullopt, false}},
      {"stored cloud-only drives a file without cloudOnly", false, R"({"cloud_only":true,"connection_mode":{"local":null}})",
       R"({"requireSignIn":false})",
       {{"cloud_only", true}, {"require_sign_in", false}, {"connection_mode", "saas"}, {"lock_connection_mode", false}},
       {"✅ Provisioning file applied and removed"}, false, {}},
      {"cloudOnly false re-opens self-hosting", false, R"({"cloud_only":true,"saas_only":true})",
       R"({"serverUrl":"https://h","cloudOnly":false})",
       {{"cloud_only", false}, {"connection_mode", "selfhosted"}, {"server_config", {{"url", "https://h"}}},
        {"lock_connection_mode", false}, {"setup_completed", true}},
       {"✅ Provisioning file applied and removed"}, false, {ConnectionMode::SelfHosted, ServerConfig{"https://h"}, false}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Files that stay after a case would otherwise be found by the next one.
    fs::remove_all(root / "etc");
    fs::remove_all(root / "share");
    if (tc.stored) spit(store_file(), tc.stored);
    const fs::path file = tc.machine_wide ? system_file() : user_file();
    spit(file, tc.file);
    // A second, valid per-user file checks that the machine-wide one wins: the ignored url must
    // not reach the store.
    if (tc.machine_wide) spit(user_file(), R"({"serverUrl":"https://ignored"})");
    App app(data);
    std::vector<std::string> lines;
    auto out = apply(app, lines);
    EXPECT_EQ(out.kind, Kind::Ok) << out.message;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "🧩 Provisioning file detected: " + file.string());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), tc.logs);
    json before = tc.stored ? json::parse(tc.stored) : json(nullptr);
    if (tc.expect_store.is_null()) {
      // A missing store file is read as null, which equals before when nothing was stored, so
      // writing settings to a new store would fail here as well.
      EXPECT_EQ(fs::exists(store_file()) ? stored() : json(nullptr), before) << "nothing written";
    } else {
      EXPECT_EQ(stored(), tc.expect_store);
    }
    EXPECT_EQ(fs::exists(file), tc.file_stays);
    if (tc.machine_wide) EXPECT_TRUE(fs::exists(user_file())) << "the per-user file is left alone";
    auto state = app.state();
    EXPECT_EQ(state.mode, tc.state.mode);
    EXPECT_EQ(state.server_config, tc.state.server_config);
    EXPECT_EQ(state.lock_connection_mode, tc.state.lock_connection_mode);
    EXPECT_TRUE(app.backend.dialogs.empty());
  }
}

// Covers failures at three stages: reading the file, parsing it, and checking a server url against
// cloud-only, which may come from the file itself or from the store. None may alter a setting.
TEST_F(Provisioning, BadFiles) {
  struct Case {
    const char* name;
    bool machine_wide;
    const char* stored;
    std::string file;  // "<dir>": a folder in the file's place
    std::string reason;
  } cases[] = {
      {"unparsable", false, nullptr, "{\"serverUrl\": ", "Failed to parse provisioning file: parse error at line 1"},
      {"byte-order mark", true, nullptr, "\xEF\xBB\xBF{}", "Failed to parse provisioning file: unexpected byte-order mark"},
      {"not UTF-8", false, nullptr, "{\"serverUrl\": \"\xff\"}", "Failed to read provisioning file: stream did not contain valid UTF-8"},
      {"cloud-only with a server", true, nullptr, R"({"cloudOnly":true,"serverUrl":"https://h"})",
       "cloudOnly cannot be combined with a self-hosted serverUrl"},
      {"stored cloud-only with a server", false, R"({"cloud_only":true})", R"({"serverUrl":"https://h"})",
       "cloudOnly cannot be combined with a self-hosted serverUrl"},
      {"a folder", true, nullptr, "<dir>", "Failed to read provisioning file: Is a directory (os error 21)"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(root / "etc");
    fs::remove_all(root / "share");
    if (tc.stored) spit(store_file(), tc.stored);
    const fs::path file = tc.machine_wide ? system_file() : user_file();
    if (tc.file == "<dir>") fs::create_directories(file);
    else spit(file, tc.file);
    App app(data);
    std::vector<std::string> lines;
    auto out = apply(app, lines);
    json before = tc.stored ? json::parse(tc.stored) : json(nullptr);
    EXPECT_EQ(fs::exists(store_file()) ? stored() : json(nullptr), before) << "no setting changed";
    if (tc.machine_wide) {
      EXPECT_EQ(out.kind, Kind::Fatal);
      EXPECT_EQ(out.message.rfind(file.string() + ": " + tc.reason, 0), 0u) << out.message;
      EXPECT_TRUE(fs::exists(file));
      continue;
    }
    ASSERT_EQ(out.kind, Kind::Notice) << out.message;
    EXPECT_FALSE(fs::exists(file));
    std::vector<fs::path> copies;
    for (auto& e : fs::directory_iterator(places.user_dir)) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    const auto name = copies[0].filename().string();
    // Ends the test on a wrong length, so the fixed positions used below lie inside the name.
    ASSERT_EQ(name.size(), std::string("vantorel-provisioning.invalid-XXXXXX.json").size()) << name;
    EXPECT_EQ(name.rfind("vantorel-provisioning.invalid-", 0), 0u);
    // The fixed prefix is 30 characters long, so the six random characters are at positions 30 to
    // 35 and .json follows.
    EXPECT_TRUE(std::all_of(name.begin() + 30, name.begin() + 36, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    EXPECT_EQ(slurp(copies[0]), tc.file);
    // Cuts out the text between the first blank line and the recovery paragraph; the + 2 skips the
    // two line feeds and the - 2 takes them off the length. The table holds only the start of the
    // reason, while rebuilding the notice needs all of it.
    const std::string reason = out.message.substr(out.message.find("\n\n") + 2, out.message.find("\n\nA recovery") - out.message.find("\n\n") - 2);
    EXPECT_EQ(reason.rfind(tc.reason, 0), 0u) << reason;
    EXPECT_EQ(out.message, "Your per-user provisioning file could not be applied. Existing settings have been kept.\n\n" + reason +
                               "\n\nA recovery copy is saved at:\n" + copies[0].string() +
                               "\n\nCorrect that copy and save it as:\n" + file.string() +
                               "\nThen restart Vantorel PDF to apply it.");
    EXPECT_EQ(lines.back(), out.message) << "the whole notice is one log entry";
    EXPECT_TRUE(app.backend.dialogs.empty()) << "the notice is not shown from inside the call";
    // Runs the queued work; the dialog may appear only now, because the call itself just schedules
    // it.
    app.backend.pump();
    ASSERT_EQ(app.backend.dialogs.size(), 1u);
    EXPECT_EQ(app.backend.dialogs[0].title, "Ludrin Rivor provisioning");
    EXPECT_EQ(app.backend.dialogs[0].kind, "warning");
    EXPECT_EQ(app.backend.dialogs[0].message, out.message);
  }
}

TEST_F(Provisioning, RecoveryCopyNeverOverwritesAndItsFailuresStopStartUp) {
  spit(user_file(), "not json");
  spit(places.user_dir / "vantorel-provisioning.invalid-AAAAAA.json", "someone else's");
  std::vector<std::string> draws{"AAAAAA", "BBBBBB"};
  // Hands out AAAAAA, which is taken, and then BBBBBB, which is free. There is no third entry, so
  // the retry must succeed at the second draw.
  places.random_suffix = [&] {
    auto d = draws.front();
    draws.erase(draws.begin());
    return d;
  };
  {
    App app(data);
    std::vector<std::string> lines;
    auto out = apply(app, lines);
    ASSERT_EQ(out.kind, Kind::Notice);
    EXPECT_EQ(slurp(places.user_dir / "vantorel-provisioning.invalid-AAAAAA.json"), "someone else's");
    EXPECT_EQ(slurp(places.user_dir / "vantorel-provisioning.invalid-BBBBBB.json"), "not json");
  }
  // A per-user folder in the file's place: the copy cannot be filled, is removed again, and start-up stops.
  fs::remove_all(places.user_dir);
  fs::create_directories(user_file());
  // A constant suffix is enough here, because the folder was cleared above and no earlier copy can
  // clash.
  places.random_suffix = [] { return std::string("CCCCCC"); };
  App app(data);
  std::vector<std::string> lines;
  auto out = apply(app, lines);
  EXPECT_EQ(out.kind, Kind::Fatal);
  // Both failures are joined in one message: why the file was rejected, then why the copy failed.
  // Without a copy the outcome is Fatal although the file is per-user.
  EXPECT_EQ(out.message, "Failed to read provisioning file: Is a directory (os error 21); failed to back up provisioning: "
                         "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(places.user_dir / "vantorel-provisioning.invalid-CCCCCC.json"));
  EXPECT_TRUE(fs::exists(user_file()));
}

TEST_F(Provisioning, StoreFailuresAreFatal) {
  spit(system_file(), R"({"requireSignIn":true})");
  {
    velun::testing::FakeBackend backend;
    velun::Builder builder;
    // The store plugin gets a folder lookup that answers nothing, so the store cannot be opened at
    // all.
    builder.plugin(std::make_unique<velun::store::StorePlugin>([] { return std::optional<fs::path>(); }))
        .manage<AppConnectionState>();
    velun::Runtime rt(std::move(builder), velun::testing::test_context(), backend, 1);
    ::testing::internal::CaptureStdout();
    auto out = apply_provisioning_if_present(rt.app(), places);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.kind, Kind::Fatal);
    EXPECT_EQ(out.message.rfind("Failed to access connection.json while applying " + system_file().string() + ": ", 0), 0u);
  }
  // A plain file blocks the data folder below it: the store can still be opened, but saving fails,
  // which gives the second message.
  spit(root / "blocker", "x");
  App app(root / "blocker" / "data");
  std::vector<std::string> lines;
  auto out = apply(app, lines);
  EXPECT_EQ(out.kind, Kind::Fatal);
  EXPECT_EQ(out.message.rfind("Failed to save connection.json while applying " + system_file().string() + ": ", 0), 0u)
      << out.message;
}

// Only the ends are trimmed, so inner spaces stay. Trimming has to work on whole characters: the
// no-break, em and ideographic spaces take several bytes in UTF-8, and é must not lose one of its
// own.
TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {{"  a b \n", "a b"},      {"\t\r\n", ""},
               {"\u00a0\u2003x\u3000", "x"}, {"\"q\"", "\"q\""},
               {"\u200bx\u200b", "\u200bx\u200b"} /* zero-width space is no White_Space */,
               {"é ", "é"}};
  for (const auto& tc : cases) EXPECT_EQ(trim_unicode_whitespace(tc.in), tc.out) << tc.in;
}

}  // namespace
}  // namespace ludrin
