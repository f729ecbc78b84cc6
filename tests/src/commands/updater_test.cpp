// Signed self-update: signatures, manifests, archives, and the commands against a stand-in host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "src/commands/updater/updater.hpp"
#include "src/utils/logging.hpp"
#include "tests/stand-ins/update-server/update_server.hpp"
#include "tests/support/connection_fixture.hpp"
#include "tests/support/update_signing.hpp"
#include "velun/plugins/updater.hpp"

namespace ludrin::testing {
namespace {
namespace up = velun::plugins::updater;

std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The error text of a failing call, or "ok".
template <class F>
std::string outcome(F&& f) {
  // Only UpdateError is turned into text. Any other exception leaves the helper and fails the
  // test, so the tables also check the type of the error.
  try {
    f();
    return "ok";
  } catch (const up::UpdateError& e) {
    return e.what();
  }
}

TEST(UpdateSignature, AcceptsOnlyTheConfiguredKeyOverTheExactBytes) {
  SigningKey key, other;
  const auto pub = up::parse_public_key(key.public_key_setting());
  const std::string data = "archive bytes\x01\x02";
  // The replacement always differs from the old character and is still a base64 letter, so the
  // altered line decodes and fails for its content, not for its format.
  auto flip_char = [](std::string s, std::size_t pos) {
    s[pos] = s[pos] == 'A' ? 'B' : 'A';
    return s;
  };
  const std::string good = key.sign_text(data);
  // The signature text has four lines. Index 1 holds the signature, 2 the trusted comment and 3
  // the signature over that comment; the cases below replace them by these indexes.
  const auto lines = [&] {
    std::vector<std::string> l;
    std::istringstream in(good);
    for (std::string x; std::getline(in, x);) l.push_back(x);
    return l;
  }();
  auto join = [](std::vector<std::string> l) {
    std::string s;
    for (auto& x : l) s += x + "\n";
    return s;
  };
  // Works on a copy, so each case differs from the good signature in exactly one line.
  auto with_line = [&](std::size_t i, std::string text) {
    auto l = lines;
    l[i] = std::move(text);
    return join(l);
  };
  // The expected texts also fix the order of the checks. A changed archive leaves the comment
  // signature valid and is reported as a mismatch with the download, while a changed signature
  // line breaks the comment signature first, because that one covers the signature bytes too.
  // Position 20 lies behind the algorithm and key id, which fill the first 14 base64 characters,
  // so the flip does not read as a different key.
  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    std::string expected;
  } cases[] = {
      {"prehashed, base64 of the file", key.sign(data), data, "ok"},
      {"prehashed, file text", good, data, "ok"},
      {"plain Ed25519", key.sign(data, false), data, "ok"},
      {"wrong key", other.sign(data), data, "the signature was made with a different key"},
      {"tampered archive", key.sign(data), data + "x", "the signature does not match the download"},
      {"tampered signature", with_line(1, flip_char(lines[1], 20)), data, "the signature's trusted comment does not match"},
      {"tampered trusted comment", with_line(2, lines[2] + "x"), data, "the signature's trusted comment does not match"},
      {"other key's comment signature", with_line(3, [&] {
         // Reading four lines leaves the last one in x, the comment signature made by the other
         // key.
         std::istringstream in(other.sign_text(data));
         std::string x;
         for (int i = 0; i < 4; ++i) std::getline(in, x);
         return x;
       }()), data, "the signature's trusted comment does not match"},
      {"not a signature", "hello", data, "the signature is not in the expected format"},
      {"short signature line", with_line(1, "RWQ="), data, "the signature has the wrong length"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(outcome([&] { up::verify_signature(pub, tc.signature, bytes(tc.data)); }), tc.expected);
  }
  // A key id copied onto another key's signature still fails on the signature itself.
  SigningKey forger;
  forger.id = key.id;
  // The copied id gets past the "different key" answer, so the comment signature is the first
  // check that the forger's key fails.
  EXPECT_EQ(outcome([&] { up::verify_signature(pub, forger.sign(data), bytes(data)); }),
            "the signature's trusted comment does not match");
}

TEST(UpdateSignature, PublicKeyFormats) {
  SigningKey key;
  EXPECT_EQ(outcome([&] { up::parse_public_key(key.public_key_setting()); }), "ok");
  EXPECT_EQ(outcome([] { up::parse_public_key("not a key"); }), "the update public key is not valid base64");
  // The setting is base64 around a text whose second line is base64 again. Both layers decode
  // here, so the only thing left to refuse is the key itself, which is just five bytes.
  EXPECT_EQ(outcome([] { up::parse_public_key(b64("untrusted comment: x\n" + b64("short") + "\n")); }),
            "the update public key is not an Ed25519 key");
}

TEST(UpdateManifest, ParsingErrorsNameTheProblem) {
  const std::string t = "linux-x86_64";
  // The row with 300 nested brackets is well-formed JSON and fails for its depth alone, with the
  // same text as broken JSON. A body that lacks both a version and a release is reported for the
  // version, so that check comes first. An empty signature counts as a missing one.
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"version":"3.4.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"}}})", "ok"},
      {"not json", "the update manifest is not valid JSON, or nested too deep"},
      {R"({"version":"3.4.0","notes":)" + std::string(300, '[') + std::string(300, ']') + "}",
       "the update manifest is not valid JSON, or nested too deep"},
      {"[]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no \"version\""},
      {R"({"version":"three","platforms":{}})", "the update manifest's version is not a valid version: three"},
      {R"({"version":"3.4.0"})", "the update manifest has no \"platforms\""},
      {R"({"version":"3.4.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the update manifest has no release for linux-x86_64"},
      {R"({"version":"3.4.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the update manifest has no \"url\" for linux-x86_64"},
      {R"({"version":"3.4.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})",
       "the update manifest has no \"signature\" for linux-x86_64"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.body);
    EXPECT_EQ(outcome([&] { up::parse_manifest(tc.body, t); }), tc.expected);
  }
}

TEST(UpdateSettings, AnUnusableEndpointOrKeyMakesNoUpdater) {
  SigningKey key;
  auto make = [&](std::string endpoint, std::string pubkey) {
    // The updater is a temporary that is dropped at once, so each answer is about construction
    // alone.
    return outcome([&] { up::Updater({{std::move(endpoint)}, std::move(pubkey), {}, "ludrin-paper"}, "3.3.0"); });
  };
  EXPECT_EQ(make("https://updates.example.org/latest.json", key.public_key_setting()), "ok");
  // Plain http is accepted for the loopback address, although the same scheme is refused below for
  // a remote host.
  EXPECT_EQ(make("http://127.0.0.1:9/latest.json", key.public_key_setting()), "ok");
  // This address is well-formed and uses https, yet its .invalid host counts as no endpoint at
  // all.
  EXPECT_EQ(make("https://updates.ludrin-rivor.invalid/downloads/ludrin-paper/latest.json", key.public_key_setting()),
            "no update endpoint is configured for this build");
  EXPECT_EQ(make("http://updates.example.org/latest.json", key.public_key_setting()),
            "the update endpoint must use https: http://updates.example.org/latest.json");
  EXPECT_EQ(make("https://updates.example.org/latest.json", ""), "no update public key is configured");
  // An empty endpoint list has its own text, without "for this build", so the two cases can be
  // told apart.
  EXPECT_EQ(outcome([&] { up::Updater({{}, key.public_key_setting(), {}, "ludrin-paper"}, "3.3.0"); }),
            "no update endpoint is configured");
}

TEST(UpdateVersions, CompareAsSemanticVersions) {
  // Both results are dereferenced unchecked, so pass only versions that parse.
  auto cmp = [](const char* a, const char* b) { return up::compare(*up::parse_semver(a), *up::parse_semver(b)); };
  // Numbers are compared by value; as plain text "3.10.0" would sort before "3.9.9".
  EXPECT_GT(cmp("3.10.0", "3.9.9"), 0);
  // A leading "v" and the build part after "+" do not count in the comparison.
  EXPECT_EQ(cmp("v3.3.0", "3.3.0+build.7"), 0);
  // A pre-release ranks below its release. Within pre-releases numeric parts compare by value, so
  // beta.2 comes before beta.10, and a numeric part ranks below a word.
  EXPECT_LT(cmp("3.4.0-beta.2", "3.4.0"), 0);
  EXPECT_LT(cmp("3.4.0-beta.2", "3.4.0-beta.10"), 0);
  EXPECT_LT(cmp("3.4.0-1", "3.4.0-alpha"), 0);
  // Exactly three numbers are required, and a hyphen must be followed by something.
  for (const char* bad : {"", "3", "3.3", "3.3.0.1", "3..0", "3.x.0", "3.3.0-"}) EXPECT_FALSE(up::parse_semver(bad)) << bad;
}

class UpdateFolders : public TempRoot {};

TEST_F(UpdateFolders, ArchivesCannotReachOutsideTheirFolder) {
  // An entry gives path, content, tar type and link target; in tar, '1' is a hard link, '2' a
  // symbolic link and '3' a character device. The plain case shows that a symbolic link staying
  // inside the folder is allowed. In "a/../../evil" one step up undoes "a" and the second leaves
  // the folder, so looking at the start of the path would not be enough.
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    std::string expected;
  } cases[] = {
      {"plain", {{"a/b.txt", "x"}, {"link", "", '2', "a/b.txt"}}, "ok"},
      {"dot dot", {{"../evil", "x"}}, "the archive holds an entry outside its folder: ../evil"},
      {"dot dot inside", {{"a/../../evil", "x"}}, "the archive holds an entry outside its folder: a/../../evil"},
      {"absolute", {{"/tmp/evil", "x"}}, "the archive holds an entry outside its folder: /tmp/evil"},
      {"link up", {{"l", "", '2', "../outside"}}, "the archive holds a link pointing outside its folder: l -> ../outside"},
      {"absolute link", {{"l", "", '2', "/etc"}}, "the archive holds a link pointing outside its folder: l -> /etc"},
      {"hard link", {{"h", "", '1', "/etc/passwd"}}, "the archive holds an entry of an unsupported kind: h"},
      {"device", {{"d", "", '3'}}, "the archive holds an entry of an unsupported kind: d"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Clears what the previous case unpacked, so the existence checks below speak for this case
    // alone.
    fs::remove_all(root / "unpack");
    spit(root / "a.tar.gz", tar_gz(tc.entries));
    EXPECT_EQ(outcome([&] { up::unpack_archive(root / "a.tar.gz", root / "unpack" / "dest"); }), tc.expected);
    // The destination is root/unpack/dest, so "../evil" would land in root/unpack, which is why
    // this place is looked at as well as the root.
    EXPECT_FALSE(fs::exists(root / "unpack" / "evil"));
    EXPECT_FALSE(fs::exists(root / "evil"));
  }
  spit(root / "a.tar.gz", "not gzip at all");
  // Only the failure matters here; the exact text is left open.
  EXPECT_NE(outcome([&] { up::unpack_archive(root / "a.tar.gz", root / "bad"); }), "ok");
}

// The program's folder in a scratch place, a runtime whose updater points at the stand-in.
class UpdaterCommands : public TempRoot {
 protected:
  void SetUp() override {
    // Has to come first, because the install folder is built from root.
    TempRoot::SetUp();
    install = root / "apps" / "ludrin-rivor";
    fs::create_directories(install);
    // The program is a script that prints its version, so reading the file back tells which
    // version is installed.
    spit(install / "ludrin-paper", "#!/bin/sh\necho 3.3.0\n");
    fs::permissions(install / "ludrin-paper", fs::perms::owner_all);
    // Installing is refused without this marker, as a later test shows by removing it.
    spit(install / up::kInstallMarker, "3.3.0\n");
  }
  // Tests that need settings in the store file write it before calling this, so that the new
  // runtime starts with them. Without a key the public key setting is an empty string.
  void build(const std::string& current = "3.3.0", bool with_key = true) {
    velun::Builder builder;
    builder.plugin(std::make_unique<velun::store::StorePlugin>([d = data] { return std::optional<fs::path>(d); }))
        .manage<AppConnectionState>()
        .commands(register_commands);
    auto context = velun::testing::test_context();
    context.info.version = current;
    context.plugin_config["updater"] = {
        {"endpoints", {server.endpoint()}}, {"pubkey", with_key ? key.public_key_setting() : ""}, {"installDir", install.string()}};
    runtime = std::make_unique<velun::Runtime>(std::move(builder), std::move(context), backend, 2);
    // Window "main" is registered as a listener directly on the runtime, so the three update
    // events end up in backend.delivered, where events() finds them.
    for (const char* e : {"update-download-progress", "update-download-finished", "update-ready-to-restart"})
      runtime->app().events().listen("main", e, 1);
  }
  // Errors get the prefix "error: " and results stay JSON text, so an empty answer reads null and
  // a string keeps its quotes.
  std::string text(const std::string& command) {
    auto r = velun::testing::call(*runtime, backend, command);
    return r.is_error() ? "error: " + r.message() : r.value_text();
  }
  void offer(const std::string& version, const std::string& archive, const std::string& signature,
             std::size_t chunk = 64 * 1024, bool announce = true) {
    server.set_archive(archive, chunk, announce);
    // The release is filed under the target of the machine running the test, so the updater finds
    // it on whatever platform the tests run.
    velun::json m = {{"version", version},
                     {"notes", "Faster pages"},
                     {"pub_date", "2026-12-01T00:00:00Z"},
                     {"platforms", {{up::platform_target(), {{"url", server.archive_url()}, {"signature", signature}}}}}};
    server.set_manifest(m.dump());
  }
  // The events delivered so far, as "name payload" lines.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& [label, message] : backend.delivered) out.push_back(message);
    // Emptied on every call, so a later call returns only what came after this one.
    backend.delivered.clear();
    return out;
  }
  std::string installed_version() { return slurp(install / "ludrin-paper"); }
  bool staging_left() {
    // Staging folders are looked for beside the install folder, not in it, and are recognised by
    // ".update-" in their name.
    for (auto& e : fs::directory_iterator(install.parent_path()))
      if (e.path().filename().string().find(".update-") != std::string::npos) return true;
    return false;
  }

  SigningKey key;
  UpdateServer server;
  fs::path install;
  velun::testing::FakeBackend backend;
  // Declared last so that it is destroyed first: the runtime works on the backend and talks to the
  // server, and both must outlive it.
  std::unique_ptr<velun::Runtime> runtime;
};

TEST_F(UpdaterCommands, CheckAnswersTheNewerReleaseOnly) {
  build();
  const std::string archive = app_archive("ludrin-paper", "3.4.0");
  offer("3.4.0", archive, key.release(archive, "3.4.0"));
  EXPECT_EQ(text("check_for_update"), R"({"version":"3.4.0","currentVersion":"3.3.0","releaseNotes":"Faster pages"})");
  EXPECT_EQ(text("get_app_version"), R"("3.3.0")");
  // A release equal to the running version is not an update, so the answer turns to null although
  // its signature is in order.
  offer("3.3.0", archive, key.release(archive, "3.3.0"));
  EXPECT_EQ(text("check_for_update"), "null");
  // A server error and an unreadable manifest both answer null, the same as having no update; the
  // check does not report them as errors.
  server.set_manifest("oops", 500);
  EXPECT_EQ(text("check_for_update"), "null");
  server.set_manifest("not json");
  EXPECT_EQ(text("check_for_update"), "null");
}

TEST_F(UpdaterCommands, UpdateModeDisabledStopsCheckAndInstallLockedAloneDoesNot) {
  const std::string archive = app_archive("ludrin-paper", "3.4.0");
  offer("3.4.0", archive, key.release(archive, "3.4.0"));
  // The lock is set but the mode is not "disabled", so the check must still find the release.
  spit(store_file(), R"({"update_mode":"prompt","update_mode_locked":true})");
  build();
  EXPECT_NE(text("check_for_update"), "null");
  const int asked = server.manifest_requests;
  // The first runtime goes before the file is rewritten, so the second build is the one that meets
  // the new mode.
  runtime.reset();
  spit(store_file(), R"({"update_mode":"disabled","update_mode_locked":false})");
  build();
  EXPECT_EQ(text("check_for_update"), "null");
  EXPECT_EQ(text("download_and_install_update"), "error: Updates are turned off (update mode is disabled)");
  // The count has not moved since the first check, so the disabled mode stops both commands before
  // they ask the server.
  EXPECT_EQ(server.manifest_requests, asked);
  EXPECT_EQ(installed_version(), "#!/bin/sh\necho 3.3.0\n");
  EXPECT_TRUE(events().empty());
}

TEST_F(UpdaterCommands, InstallSwapsFoldersAndReportsProgressPerChunk) {
  build();
  const std::string archive = app_archive("ludrin-paper", "3.4.0");
  // Half the size plus one gives two pieces: 1001 bytes would be sent as 501 and 500.
  offer("3.4.0", archive, key.release(archive, "3.4.0"), archive.size() / 2 + 1);
  EXPECT_EQ(text("download_and_install_update"), "null");
  // One progress event per received chunk (the network may join chunks), then finished, then ready.
  const auto ev = events();
  // Fatal on purpose, since the checks below index back to n - 3. Three is the minimum: one
  // progress event, finished and ready.
  ASSERT_GE(ev.size(), 3u);
  const std::size_t n = ev.size();
  // Everything but the last two events must be progress; with n = 4 these are indexes 0 and 1.
  for (std::size_t i = 0; i + 2 < n; ++i) EXPECT_NE(ev[i].find("update-download-progress"), std::string::npos) << ev[i];
  const auto total = std::to_string(archive.size());
  // The last progress event must account for the whole archive, however the chunks were joined on
  // the way.
  EXPECT_NE(ev[n - 3].find(R"("downloaded":)" + total), std::string::npos) << ev[n - 3];
  EXPECT_NE(ev[n - 3].find(R"("percent":100.0)"), std::string::npos) << ev[n - 3];
  EXPECT_NE(ev[n - 3].find(R"("total":)" + total), std::string::npos) << ev[n - 3];
  EXPECT_NE(ev[n - 2].find("update-download-finished"), std::string::npos);
  EXPECT_NE(ev[n - 1].find("update-ready-to-restart"), std::string::npos);
  EXPECT_EQ(installed_version(), "#!/bin/sh\necho 3.4.0\n");
  EXPECT_EQ(slurp(install / "resources" / "version.txt"), "3.4.0\n");
  // The new folder carries the marker too; without it the next update would be refused.
  EXPECT_TRUE(fs::exists(install / up::kInstallMarker));
  // The previous copy stays until the new one runs, then goes.
  EXPECT_EQ(slurp(fs::path(install.string() + ".old") / "ludrin-paper"), "#!/bin/sh\necho 3.3.0\n");
  EXPECT_FALSE(staging_left());
  // A second plugin on the same folder plays the next start of the program, and its initialization
  // is what removes the previous copy.
  up::UpdaterPlugin plugin("ludrin-paper");
  plugin.initialize(runtime->app(), {{"installDir", install.string()}});
  EXPECT_FALSE(fs::exists(install.string() + ".old"));
}

TEST_F(UpdaterCommands, FailuresLeaveTheInstalledCopyUntouched) {
  const std::string good = app_archive("ludrin-paper", "3.4.0");
  // The archive holds the expected program and is signed with the right key below, so only the
  // escaping entry can make it fail.
  const std::string evil = tar_gz({{"ludrin-paper", "#!/bin/sh\n", '0', "", 0755}, {"../escape", "x"}});
  SigningKey stranger;
  // Each row is offered as 3.4.0. Rows with finished set have a signature that fits the offer, so
  // the fault shows only once the archive has arrived, and the error starts with "Update
  // installation failed". The 3.2.0 row has a genuine signature over a genuine archive; the
  // version named in the signature is what stops an old release from being passed off as a new
  // one.
  struct Case {
    const char* name;
    std::string archive;
    std::string signature;
    std::string error;
    bool finished;  // "update-download-finished" was emitted
  } cases[] = {
      {"tampered archive", good + "junk", key.release(good, "3.4.0"),
       "Update installation failed: the signature does not match the download", true},
      // Refused before anything is downloaded: the signature's own facts do not hold.
      {"signed by another key", good, stranger.release(good, "3.4.0"), "the signature was made with a different key", false},
      {"older signed archive offered as newer", app_archive("ludrin-paper", "3.2.0"),
       key.release(app_archive("ludrin-paper", "3.2.0"), "3.2.0"), "the signature is for version 3.2.0, not the offered 3.4.0",
       false},
      {"signature of the running version", good, key.release(good, "3.3.0"),
       "the signature is for version 3.3.0, not the offered 3.4.0", false},
      {"signature naming another file", good, key.release(good, "3.4.0", "ludrin-rivor-3.4.0-linux-aarch64.tar.gz"),
       "the signature is for the file ludrin-rivor-3.4.0-linux-aarch64.tar.gz, not update.tar.gz", false},
      {"signature without version and file", good, key.sign(good), "the signature does not name the release's version and file",
       false},
      {"signed archive escaping its folder", evil, key.release(evil, "3.4.0"),
       "Update installation failed: the archive holds an entry outside its folder: ../escape", true},
      {"signed archive without the program", app_archive("other", "3.4.0"), key.release(app_archive("other", "3.4.0"), "3.4.0"),
       "Update installation failed: the update does not contain the program ludrin-paper", true},
  };
  // One runtime and one install folder serve all rows, so a row that changed the installed copy
  // would also upset those after it.
  build();
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    offer("3.4.0", tc.archive, tc.signature);
    // What the signature says about itself is already judged by the check, so such a release is
    // not even offered.
    if (!tc.finished) {
      EXPECT_EQ(text("check_for_update"), "null");
    }
    EXPECT_EQ(text("download_and_install_update"), "error: " + tc.error);
    // Taking the events empties the list, so both flags belong to this row.
    const auto ev = events();
    bool finished = false, ready = false;
    for (const auto& e : ev) {
      finished |= e.find("update-download-finished") != std::string::npos;
      ready |= e.find("update-ready-to-restart") != std::string::npos;
    }
    // Finished means that the download is complete, not that it was accepted: the tampered archive
    // reaches it and fails afterwards.
    EXPECT_EQ(finished, tc.finished);
    EXPECT_FALSE(ready);
    EXPECT_EQ(installed_version(), "#!/bin/sh\necho 3.3.0\n");
    EXPECT_FALSE(staging_left());
    // "../escape" unpacked in a staging folder beside the install folder would land here.
    EXPECT_FALSE(fs::exists(install.parent_path() / "escape"));
    // No previous copy may exist, because a failed update must end before the folders are swapped.
    EXPECT_FALSE(fs::exists(install.string() + ".old"));
  }
  // A correct signature for the running version is still no update; the install command reports
  // this as an error, where the check would answer null.
  offer("3.3.0", good, key.release(good, "3.3.0"));
  EXPECT_EQ(text("download_and_install_update"), "error: No update is currently available");
  EXPECT_TRUE(events().empty());
}

TEST_F(UpdaterCommands, AFolderThatCannotBeUpdatedSaysWhyAndInstallsNothing) {
  build();
  EXPECT_EQ(text("can_install_updates"),
            R"({"canInstall":true,"reason":null,"installDir":")" + install.string() + R"(","configured":true})");
  fs::remove(install / up::kInstallMarker);
  const std::string archive = app_archive("ludrin-paper", "3.4.0");
  offer("3.4.0", archive, key.release(archive, "3.4.0"));
  // Parsed instead of compared as text, because only part of the reason is fixed.
  const auto answer = velun::json::parse(text("can_install_updates"));
  EXPECT_EQ(answer["canInstall"], false);
  EXPECT_NE(answer["reason"].get<std::string>().find("not installed by the per-user installer"), std::string::npos);
  EXPECT_NE(text("download_and_install_update").find("error: Update installation failed: This copy was not installed"),
            std::string::npos);
  EXPECT_EQ(installed_version(), "#!/bin/sh\necho 3.3.0\n");
  if (geteuid() != 0) {  // root writes anywhere
    // With the marker back, the missing write permission is the only reason left to refuse.
    spit(install / up::kInstallMarker, "3.3.0\n");
    // Swapping folders creates and renames entries in the parent, so that is the folder whose
    // write permission counts.
    fs::permissions(install.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto locked = velun::json::parse(text("can_install_updates"));
    // Restored before the checks, so that the scratch folder can be removed whatever they find.
    fs::permissions(install.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(locked["canInstall"], false);
    EXPECT_NE(locked["reason"].get<std::string>().find("is not writable by this user"), std::string::npos);
  }
}

TEST_F(UpdaterCommands, ABuildWithoutKeySaysUpdatesAreNotConfiguredAndChecksNothing) {
  build("3.3.0", false);
  const std::string archive = app_archive("ludrin-paper", "3.4.0");
  offer("3.4.0", archive, key.release(archive, "3.4.0"));
  EXPECT_EQ(text("can_install_updates"), R"({"canInstall":false,"reason":"Updates are not configured in this build","installDir":")" +
                                             install.string() + R"(","configured":false})");
  // The check stays silent without a key, while the install command names the reason.
  EXPECT_EQ(text("check_for_update"), "null");
  EXPECT_EQ(text("download_and_install_update"), "error: Updater plugin unavailable: no update public key is configured");
  // Not one request was made, so the missing key is noticed before the server is asked.
  EXPECT_EQ(server.manifest_requests, 0);
  EXPECT_EQ(installed_version(), "#!/bin/sh\necho 3.3.0\n");
}

TEST(UpdateProgress, PercentFollowsTheTotalAndStaysWithinBounds) {
  EXPECT_EQ(update_progress(400, 1000).dump(), R"({"downloaded":400,"total":1000,"percent":40.0})");
  EXPECT_EQ(update_progress(1000, 1000).dump(), R"({"downloaded":1000,"total":1000,"percent":100.0})");
  // More bytes than announced would give 150 percent; the value is capped at 100 while the byte
  // counts stay as they are.
  EXPECT_EQ(update_progress(1500, 1000).dump(), R"({"downloaded":1500,"total":1000,"percent":100.0})");
  // With an unknown total the percentage stays at 0, and a total of 0 gives the same instead of a
  // division by zero.
  EXPECT_EQ(update_progress(700, std::nullopt).dump(), R"({"downloaded":700,"total":null,"percent":0.0})");
  EXPECT_EQ(update_progress(5, 0).dump(), R"({"downloaded":5,"total":0,"percent":0.0})");
}

}  // namespace
}  // namespace ludrin::testing
