/*
 * Runs the save, get and clear commands for the auth and refresh tokens against two storages: a
 * scripted fake keyring and tokens.json in a temporary data folder. The table tests prepare each
 * row in the same order: wipe the folder, seed the file if the row has one, build the App, seed
 * the keyring item, apply the scripted failure, drain the log. They then compare the command's
 * answer, its log lines and, for save and clear, what both storages hold. The order matters
 * because app() replaces the fake keyring, and seeding or scripting before it would be lost.
 */
#include "src/commands/auth/token_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/build_settings.hpp"
#include "src/utils/text.hpp"
#include "tests/support/connection_fixture.hpp"
#include "tests/support/fake_keyring.hpp"

namespace ludrin {
namespace {
using namespace ludrin::testing;
using velun::json;
using L = velun::log::Level;

// Distinctive token texts: no log line may contain any of them.
const std::string kTok = "tok-7f3a9c";
// Usually the copy stored beforehand. It differs from kTok so that a check can tell which copy was
// read, replaced or left in place.
const std::string kOld = "old-5d1e42";

class Tokens : public TempRoot {
 protected:
  void SetUp() override {
    TempRoot::SetUp();
    // Environment variables outlive a single test, and the switch test ends with the refresh
    // variable still set. Without this reset, later tests in the same process could inherit a
    // switch.
    unsetenv("VANTOREL_PDF_TEST_FORCE_AUTH_KEYRING_FAIL");
    unsetenv("VANTOREL_PDF_TEST_FORCE_REFRESH_KEYRING_FAIL");
  }
  void TearDown() override {
    for (const auto& [level, line] : logs.take())
      for (const auto& secret : {kTok, kOld})
        EXPECT_EQ(line.find(secret), std::string::npos) << "a log line carries a token: " << line;
    TempRoot::TearDown();
  }
  // Each call makes a new, empty FakeKeyring. The fixture and the App's KeyringState share it, so
  // a test can script errors or inspect items while the App is running.
  std::unique_ptr<App> app() {
    keyring = std::make_shared<FakeKeyring>();
    return std::make_unique<App>(data, [k = keyring](velun::Builder& b) { b.manage<keyring::KeyringState>(keyring::KeyringState{k}); });
  }
  // A missing file reads as an empty object, so contains(key) is false whether the file or just
  // the key is absent.
  json file() const {
    auto p = data / "tokens.json";
    return fs::exists(p) ? json::parse(slurp(p)) : json::object();
  }
  // Gives entries such as "INFO Refresh token cleared" and drains the capture, so the next call
  // returns only what was logged in between.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& [level, m] : logs.take()) out.push_back(std::string(velun::log::level_name(level)) + " " + m);
    return out;
  }

  DiagCapture logs;
  // Null until app() or the test itself sets it.
  std::shared_ptr<FakeKeyring> keyring;
};

// Each row starts with kOld in both storages, so the end state shows which copy the save replaced,
// removed or left alone.
TEST_F(Tokens, SaveAcrossKeychainOutcomes) {
  struct Case {
    const char* name;
    bool auth;
    std::function<void(FakeKeyring&)> script;
    std::string input;
    // Success answers the JSON text "null"; a failed command answers "error: " and its message.
    std::string answer;
    // nullopt means that no item is left, which differs from an item holding an empty string.
    std::optional<std::string> in_keychain;
    std::optional<std::string> in_file;
    std::vector<std::string> logs;
  };
  auto open_fails = [](FakeKeyring& k) { k.open_error = "no bus"; };
  auto set_fails = [](FakeKeyring& k) { k.set_error = "locked"; };
  auto loses = [](FakeKeyring& k) { k.lose_writes = true; };
  // Auth saves log the opening of the entry, refresh saves do not. This is why these two lines
  // appear in the auth rows alone.
  const std::string opening = "DEBUG Creating keyring entry with service='ludrin-paper' username='auth-token'";
  const std::string opened = "DEBUG Keyring entry created successfully";
  // Auth tokens are trimmed, including the no-break space U+00A0, and refused when nothing
  // remains; refresh tokens are stored exactly as given, even empty. In the auth fallback rows the
  // opening lines come twice, because the entry is opened again after the first attempt fails. For
  // refresh, an unavailable entry and a lost write log the same "did not persist" line.
  std::vector<Case> cases = {
      {"auth to keychain, older file copy dropped", true, {}, kTok, "null", kTok, std::nullopt,
       {opening, opened, "INFO Auth token saved to keyring"}},
      {"auth trimmed", true, {}, " \t" + kTok + "\n\u00a0", "null", kTok, std::nullopt,
       {"DEBUG Auth token had surrounding whitespace; storing trimmed token", opening, opened,
        "INFO Auth token saved to keyring"}},
      {"auth quotes stay", true, {}, "\"" + kTok + "\"", "null", "\"" + kTok + "\"", std::nullopt,
       {opening, opened, "INFO Auth token saved to keyring"}},
      {"auth empty after trimming", true, {}, " \n\t ", "error: Token cannot be empty", kOld, kOld,
       {"WARN Attempted to save empty auth token"}},
      {"auth entry unavailable", true, open_fails, kTok, "null", kOld, kTok,
       {opening, "ERROR Failed to create keyring entry: no bus",
        "INFO Keyring entry unavailable for auth token: Failed to access keyring: no bus - using Velun Store fallback",
        opening, "ERROR Failed to create keyring entry: no bus", "INFO Auth token saved to Velun Store (fallback)"}},
      {"auth set refused: older keychain token removed", true, set_fails, kTok, "null", std::nullopt, kTok,
       {opening, opened, "INFO Keyring set failed for auth token: locked - using Velun Store fallback", opening, opened,
        "INFO Auth token saved to Velun Store (fallback)"}},
      {"auth not persisted", true, loses, kTok, "null", std::nullopt, kTok,
       {opening, opened, "INFO Keyring did not persist auth token - using Velun Store fallback", opening, opened,
        "INFO Auth token saved to Velun Store (fallback)"}},
      {"refresh to keychain, untrimmed", false, {}, " " + kTok + " ", "null", " " + kTok + " ", std::nullopt,
       {"INFO Saving refresh token - trying keyring first", "INFO Refresh token saved to keyring"}},
      {"refresh empty is accepted", false, {}, "", "null", "", std::nullopt,
       {"INFO Saving refresh token - trying keyring first", "INFO Refresh token saved to keyring"}},
      {"refresh entry unavailable", false, open_fails, kTok, "null", kOld, kTok,
       {"INFO Saving refresh token - trying keyring first",
        "INFO Keyring did not persist refresh token - using Velun Store fallback",
        "INFO Refresh token saved to Velun Store (fallback)"}},
      {"refresh not persisted", false, loses, kTok, "null", std::nullopt, kTok,
       {"INFO Saving refresh token - trying keyring first",
        "INFO Keyring did not persist refresh token - using Velun Store fallback",
        "INFO Refresh token saved to Velun Store (fallback)"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(data);
    const std::string key = tc.auth ? "auth_token" : "refresh_token";
    const std::string account = tc.auth ? "auth-token" : "refresh-token";
    // The "other" key stands for unrelated content, which must survive both the removal of the
    // token's key and a fallback write.
    spit(data / "tokens.json", json{{key, kOld}, {"other", 1}}.dump());
    auto a = app();
    keyring->items[account] = kOld;
    if (tc.script) tc.script(*keyring);
    // Drops the lines logged while the App was built, since the comparison below is exact.
    logs.take();
    EXPECT_EQ(a->text(tc.auth ? "save_auth_token" : "save_refresh_token", {{"token", tc.input}}), tc.answer);
    EXPECT_EQ(lines(), tc.logs);
    auto item = keyring->items.find(account);
    EXPECT_EQ(item == keyring->items.end() ? std::nullopt : std::optional(item->second), tc.in_keychain);
    auto f = file();
    EXPECT_EQ(f.contains(key) ? std::optional(f[key].get<std::string>()) : std::nullopt, tc.in_file);
    EXPECT_EQ(f["other"], 1) << "other keys are kept";
    // A later read answers the keychain's item, else the file's copy. Where the keychain could be
    // reached, a fallback save removed the older item, so the read gives the token just saved.
    keyring->open_error.reset(), keyring->set_error.reset(), keyring->lose_writes = false;
    // In the row "auth entry unavailable" this reads kOld although kTok was just saved to the
    // file: the old item could not be removed, and the keychain wins once it opens again. A row
    // without in_keychain must set in_file, or the dereference is undefined.
    EXPECT_EQ(a->text(tc.auth ? "get_auth_token" : "get_refresh_token"),
              json(tc.in_keychain ? *tc.in_keychain : *tc.in_file).dump());
  }
  struct stat st{};
  // The last row ends in a fallback save, so the file checked here was written by the command and
  // not just seeded. The mask 0777 strips the file type bits, leaving read and write for the owner
  // alone.
  ASSERT_EQ(stat((data / "tokens.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An empty string in the keychain still counts as a value and hides the file's copy. A file value
// that is not a string, such as 5, is treated as no token.
TEST_F(Tokens, GetPrefersTheKeychainThenTheFile) {
  struct Case {
    const char* name;
    bool auth;
    std::optional<std::string> keychain;
    std::function<void(FakeKeyring&)> script;
    json file;  // value of the file key, null: absent
    std::string answer;
    std::vector<std::string> logs;  // without the auth entry's opening lines
  };
  std::vector<Case> cases = {
      {"both empty (auth)", true, std::nullopt, {}, nullptr, "null", {"DEBUG No auth token in keyring, trying Velun Store"}},
      {"both empty (refresh)", false, std::nullopt, {}, nullptr, "null",
       {"DEBUG No refresh token in keyring, trying Velun Store", "INFO No refresh token found"}},
      {"keychain wins", true, kTok, {}, kOld, json(kTok).dump(), {}},
      {"keychain wins (refresh)", false, kTok, {}, kOld, json(kTok).dump(), {"INFO Refresh token retrieved from keyring"}},
      {"empty keychain value is returned as is", true, "", {}, kOld, "\"\"", {}},
      {"file when no item", false, std::nullopt, {}, kTok, json(kTok).dump(),
       {"DEBUG No refresh token in keyring, trying Velun Store", "INFO Refresh token retrieved from Velun Store"}},
      {"file on read error", true, kOld, [](FakeKeyring& k) { k.read_error = "denied"; }, kTok, json(kTok).dump(),
       {"WARN Keyring error reading auth token: denied - trying Velun Store"}},
      {"file when the entry is unavailable", false, kOld, [](FakeKeyring& k) { k.open_error = "no bus"; }, kTok,
       json(kTok).dump(),
       {"WARN Keyring entry unavailable for refresh token: Failed to access keyring: no bus - trying Velun Store",
        "INFO Refresh token retrieved from Velun Store"}},
      {"non-string file value", true, std::nullopt, {}, json{{"t", kTok}}, "null",
       {"DEBUG No auth token in keyring, trying Velun Store"}},
      {"number in file", false, std::nullopt, {}, 5, "null",
       {"DEBUG No refresh token in keyring, trying Velun Store", "INFO No refresh token found"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(data);
    const std::string key = tc.auth ? "auth_token" : "refresh_token";
    // With a null value no file is written at all, so those rows also cover reading without
    // tokens.json.
    if (!tc.file.is_null()) spit(data / "tokens.json", json{{key, tc.file}}.dump());
    auto a = app();
    if (tc.keychain) keyring->items[tc.auth ? "auth-token" : "refresh-token"] = *tc.keychain;
    if (tc.script) tc.script(*keyring);
    logs.take();
    EXPECT_EQ(a->text(tc.auth ? "get_auth_token" : "get_refresh_token"), tc.answer);
    std::vector<std::string> got;
    // Leaves out the lines about opening the entry, which the save test compares in full, so that
    // the rows list just the lines that explain the choice of storage.
    for (auto& l : lines())
      if (l.find("Creating keyring entry") == std::string::npos && l.find("entry created") == std::string::npos &&
          l.find("Failed to create keyring entry") == std::string::npos)
        got.push_back(l);
    EXPECT_EQ(got, tc.logs);
  }
}

TEST_F(Tokens, ClearRemovesBothCopiesOrSaysWhatIsLeft) {
  struct Case {
    const char* name;
    bool auth;
    std::function<void(FakeKeyring&)> script;
    std::string answer;
    std::optional<std::string> keychain_after;
    std::string read_after;
    std::vector<std::string> logs;
  };
  // If the delete fails, the item is overwritten with an empty token. That counts as success, but
  // a later read then gives "" and not null. If the overwrite fails too, the answer carries the
  // delete's error "busy", while "locked" appears only in the log.
  std::vector<Case> cases = {
      {"auth: both removed", true, {}, "null", std::nullopt, "null", {}},
      {"refresh: both removed", false, {}, "null", std::nullopt, "null",
       {"INFO Clearing refresh token from all storage", "INFO Refresh token cleared"}},
      {"auth: delete fails, overwrite works", true, [](FakeKeyring& k) { k.delete_error = "busy"; }, "null", "", "\"\"",
       {"WARN Failed to delete keyring credential: busy. Attempting overwrite with empty token."}},
      {"refresh: delete and overwrite fail", false,
       [](FakeKeyring& k) {
         k.delete_error = "busy";
         k.set_error = "locked";
       },
       "error: Failed to clear refresh token from keyring: busy", kOld, json(kOld).dump(),
       {"INFO Clearing refresh token from all storage",
        "WARN Failed to delete keyring refresh token: busy. Attempting overwrite with empty token.",
        "WARN Failed to overwrite keyring refresh token: locked"}},
      {"auth: entry unavailable", true, [](FakeKeyring& k) { k.open_error = "no bus"; },
       "error: Failed to clear auth token from keyring: Failed to access keyring: no bus", kOld, json(kOld).dump(),
       {"WARN Keyring entry unavailable while clearing auth token: Failed to access keyring: no bus - clearing Velun "
        "Store fallback only"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(data);
    const std::string key = tc.auth ? "auth_token" : "refresh_token";
    const std::string account = tc.auth ? "auth-token" : "refresh-token";
    // The file gets a different token from the keychain, so a later read of kOld proves that it
    // came from the keychain item that was left behind.
    spit(data / "tokens.json", json{{key, kTok}}.dump());
    auto a = app();
    keyring->items[account] = kOld;
    if (tc.script) tc.script(*keyring);
    logs.take();
    EXPECT_EQ(a->text(tc.auth ? "clear_auth_token" : "clear_refresh_token"), tc.answer);
    std::vector<std::string> got;
    // rfind with position 0 can match only at the start of the line, so this drops lines of DEBUG
    // level and not lines that merely mention the word.
    for (auto& l : lines())
      if (l.rfind("DEBUG", 0) != 0 && l.find("Failed to create keyring entry") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, tc.logs);
    EXPECT_FALSE(file().contains(key)) << "the file copy is always removed";
    auto item = keyring->items.find(account);
    EXPECT_EQ(item == keyring->items.end() ? std::nullopt : std::optional(item->second), tc.keychain_after);
    // Lifts the scripted errors so that the read below shows what is really left, not another
    // failure.
    keyring->open_error.reset(), keyring->delete_error.reset(), keyring->set_error.reset();
    EXPECT_EQ(a->text(tc.auth ? "get_auth_token" : "get_refresh_token"), tc.read_after);
  }
}

TEST_F(Tokens, TestSwitchesForceTheFallbackInTestBuilds) {
  if (!config::kTestHooks) GTEST_SKIP() << "the switches exist only in builds made for tests";
  auto a = app();
  keyring->items["auth-token"] = kOld;
  // Set after the App was built: the switch takes effect on a running App, as its removal further
  // down does too.
  setenv("VANTOREL_PDF_TEST_FORCE_AUTH_KEYRING_FAIL", "", 1);  // the empty value counts as set
  logs.take();
  // The keychain holds kOld, but the forced failure sends the read to the file, which has no token
  // yet.
  EXPECT_EQ(a->text("get_auth_token"), "null");
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "WARN Keyring entry unavailable for auth token: Forced keyring failure for tests - trying Velun Store"});
  EXPECT_EQ(a->text("save_auth_token", {{"token", kTok}}), "null");
  EXPECT_EQ(file()["auth_token"], kTok);
  EXPECT_EQ(keyring->items["auth-token"], kOld) << "the keychain is not touched";
  EXPECT_EQ(a->text("clear_auth_token"), "error: Failed to clear auth token from keyring: Forced keyring failure for tests");
  // The refresh switch is separate; a value that is not valid Unicode counts as not set.
  setenv("VANTOREL_PDF_TEST_FORCE_REFRESH_KEYRING_FAIL", "\xff", 1);
  EXPECT_EQ(a->text("save_refresh_token", {{"token", kTok}}), "null");
  EXPECT_EQ(keyring->items["refresh-token"], kTok);
  unsetenv("VANTOREL_PDF_TEST_FORCE_AUTH_KEYRING_FAIL");
  // The clear above removed the file's copy and reported an error for the keychain, so the
  // untouched kOld is what comes back.
  EXPECT_EQ(a->text("get_auth_token"), json(kOld).dump());
  // A number is refused as an invalid argument. Only the start of the message is compared, leaving
  // the rest of its wording free.
  EXPECT_EQ(a->text("save_auth_token", {{"token", 5}}).rfind("error: invalid args `token` for command `save_auth_token`", 0), 0u);
  logs.take();
}

TEST_F(Tokens, FileFailuresGiveTheCommandTexts) {
  keyring = std::make_shared<FakeKeyring>();
  // With the entry unavailable, reads and saves have to go through the file, whose failures are
  // under test here.
  keyring->open_error = "no bus";
  velun::testing::FakeBackend backend;
  velun::Builder builder;
  // The folder callback returns no path, so the store cannot be opened at all. This needs a
  // hand-built runtime, because the fixture's App is always given a data folder.
  builder.plugin(std::make_unique<velun::store::StorePlugin>([] { return std::optional<fs::path>(); }))
      .manage<keyring::KeyringState>(keyring::KeyringState{keyring})
      .commands(register_token_commands);
  velun::Runtime rt(std::move(builder), velun::testing::test_context(), backend, 1);
  for (const char* cmd : {"get_auth_token", "clear_refresh_token"})
    EXPECT_EQ(velun::testing::call(rt, backend, cmd).message().rfind("Failed to access tokens store: ", 0), 0u) << cmd;
  EXPECT_EQ(velun::testing::call(rt, backend, "save_auth_token", {{"token", kTok}}).message().rfind("Failed to access tokens store: ", 0), 0u);

  // A regular file stands where the parent folder should be, so the data folder below it cannot be
  // created. Here the store opens and the failure comes at the save, with a different message.
  spit(root / "blocker", "x");
  App a(root / "blocker" / "data", [k = keyring](velun::Builder& b) { b.manage<keyring::KeyringState>(keyring::KeyringState{k}); });
  EXPECT_EQ(a.text("save_refresh_token", {{"token", kTok}}).rfind("error: Failed to save tokens store: ", 0), 0u);
  // A keychain save whose file step fails still succeeds.
  keyring->open_error.reset();
  EXPECT_EQ(a.text("save_auth_token", {{"token", kTok}}), "null");
}

}  // namespace
}  // namespace ludrin
