/*
 * Checks how files dropped on a window are traced back to paths on disk. A recorder pairs a drag's
 * file list with its drop, whichever comes first, and stores the paths as a shared snapshot; a
 * command then takes that snapshot and matches it against the name, size and modification time a
 * page knows of each file. The tests follow that path from matching to recording to the command,
 * and end with installing the drag capture.
 */
#include "src/commands/file_drop/file_drop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "src/lib/commands.hpp"
#include "tests/src/disk/scratch.hpp"
#include "tests/support/fake_backend.hpp"

namespace ludrin::file_drop {
namespace {
namespace fs = std::filesystem;
using Matches = std::vector<std::optional<std::string>>;
using velun::json;

class DroppedFiles : public testing::Scratch {
 protected:
  // Sets the times after writing, since the write itself would stamp the file with the current
  // time.
  std::string file(const std::string& relative, const std::string& content, time_t sec, long nsec = 0) {
    const auto path = write(relative, content);
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  std::string uri(const std::string& path) { return "file://" + path; }
};

TEST_F(DroppedFiles, EachFileMatchesExactlyOneCapturedPathByNameSizeAndSecond) {
  // Both a.pdf files have five bytes and fall in second 1700000000, half a second apart, so name,
  // size and second cannot tell them apart and the match must come back empty.
  const auto a1 = file("one/a.pdf", "12345", 1700000000, 500000000);
  const auto a2 = file("two/a.pdf", "54321", 1700000000, 0);
  const auto b = file("one/b.pdf", "abc", 1700000100, 999999999);
  const auto old = file("one/old.pdf", "x", -10);
  fs::create_directories(at("one/folder.pdf"));
  fs::create_symlink(b, at("two/alias.pdf"));
  const auto cafe = file("one/café.pdf", "c", 1700000200);
  const std::vector<std::string> captured = {a1, a2, b, old, at("one/folder.pdf"), at("two/alias.pdf"), cafe,
                                             at("one/\xff.pdf"), at("one/missing.pdf")};
  // Its name is one byte that is not valid UTF-8. The case below offers the replacement character
  // with the right size and second, so the name alone decides the refusal.
  file("one/\xff.pdf", "n", 1700000300);
  struct Case {
    std::string name;
    DroppedFile file;
    std::optional<std::string> path;
  };
  // Times are in milliseconds and are compared as whole seconds: 1700000100000 and 1700000100999
  // both give 1700000100, the second of b.pdf, while 1700000101000 gives the next one and finds
  // nothing.
  const std::vector<Case> cases = {
      {"sub-second parts dropped", {"b.pdf", 3, 1700000100000}, b},
      {"any millisecond of the second", {"b.pdf", 3, 1700000100999}, b},
      {"same name twice", {"a.pdf", 5, 1700000000123}, std::nullopt},
      {"size mismatch", {"b.pdf", 4, 1700000100000}, std::nullopt},
      {"another second", {"b.pdf", 3, 1700000101000}, std::nullopt},
      {"case differs", {"B.pdf", 3, 1700000100000}, std::nullopt},
      {"a folder", {"folder.pdf", 0, 0}, std::nullopt},
      {"a link judged by its target", {"alias.pdf", 3, 1700000100000}, at("two/alias.pdf")},
      {"before the epoch", {"old.pdf", 1, 0}, std::nullopt},
      {"no longer on disk", {"missing.pdf", 0, 0}, std::nullopt},
      {"percent-decoded name", {"café.pdf", 1, 1700000200000}, cafe},
      {"a name that is not UTF-8 on disk", {"\xEF\xBF\xBD.pdf", 1, 1700000300000}, std::nullopt},
  };
  std::vector<DroppedFile> files;
  for (const auto& c : cases) files.push_back(c.file);
  const auto got = matching_paths(files, captured);
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].path) << cases[i].name;
}

TEST_F(DroppedFiles, TheDropRecordsItsFileListWhicheverArrivesFirst) {
  // A URI list with CRLF line ends. The web address and the # line yield no path, and percent
  // escapes are decoded: %20 becomes a space and the bytes C3 A9 become é.
  const std::string list = "file://" + at("x/a%20b.pdf") + "\r\nhttps://example.org/c.pdf\r\n# note\r\nfile:///" +
                           "tmp/%C3%A9.pdf\r\n";
  const std::vector<std::string> paths = {at("x/a b.pdf"), "/tmp/é.pdf"};
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // "data <drag>", "text <drag>", "drop <drag>", "drop-plain <drag>"
    std::vector<std::string> snapshot;
  };
  // A drop replaces the snapshot, with nothing if its own drag brought no file list; a drag that
  // never drops leaves the earlier one alone. The number is the drag's identity, so the list from
  // drag 5 does not serve drop 6.
  const std::vector<Case> cases = {
      {"list while moving, then the drop", {"data 1", "drop 1"}, paths},
      {"drop first, list after", {"drop 2", "data 2"}, paths},
      {"a drop carrying text only", {"text 3", "drop-plain 3"}, {}},
      {"a drag that never drops", {"data 4"}, {"/earlier.pdf"}},
      {"the list of another drag", {"data 5", "drop 6"}, {}},
  };
  for (const auto& c : cases) {
    DropRecorder recorder;
    // A known earlier value shows the difference between a snapshot that was emptied and one that
    // was left untouched.
    replace_snapshot({"/earlier.pdf"});
    for (const auto& step : c.steps) {
      const auto space = step.find(' ');
      const std::string op = step.substr(0, space);
      const std::uintptr_t drag = std::stoul(step.substr(space + 1));
      if (op == "data") recorder.data_received(drag, true, list);
      if (op == "text") recorder.data_received(drag, false, "plain words");
      if (op == "drop") recorder.dropped(drag, true);
      if (op == "drop-plain") recorder.dropped(drag, false);
    }
    EXPECT_EQ(peek_snapshot(), c.snapshot) << c.name;
  }
  // The snapshot is read back through a matching call on files made for it.
  const auto a = file("x/a b.pdf", "ab", 1700000000);
  DropRecorder recorder;
  recorder.data_received(9, true, "file://" + at("x/a%20b.pdf") + "\n");
  recorder.dropped(9, true);
  EXPECT_EQ(take_and_match({{"a b.pdf", 2, 1700000000000}}), Matches{a});
  EXPECT_EQ(take_and_match({{"a b.pdf", 2, 1700000000000}}), Matches{std::nullopt});  // taken
}

TEST_F(DroppedFiles, TheCommandTakesTheSnapshotOnlyForWellFormedFiles) {
  testing::ShellCommands shell;
  auto call = [&](json args) { return shell.call("resolve_dropped_file_paths", std::move(args)); };
  const auto a = file("d/a.pdf", "12345", 1700000000);
  const auto b = file("d/b.pdf", "1", 1700000001);
  replace_snapshot({a, b});

  // Each entry breaks the argument in one way, and the reason must appear within the message that
  // names the argument and the command. These calls fail before the snapshot is taken, which the
  // successful call further down relies on.
  const std::vector<std::pair<json, std::string>> malformed = {
      {json::array({{{"name", "a.pdf"}, {"size", -1}, {"lastModified", 0}}}), "invalid value: integer `-1`"},
      {json::array({{{"name", "a.pdf"}, {"size", 1.5}, {"lastModified", 0}}}), "invalid type: floating point"},
      {json::array({{{"name", "a.pdf"}, {"size", 5}}}), "missing field `lastModified`"},
      {json::array({json::array({"a.pdf", 5})}), "invalid length 2"},
      {json::array({"a.pdf"}), "expected struct DroppedFile"},
      {"a.pdf", "expected a sequence"},
  };
  for (const auto& [files, reason] : malformed) {
    auto r = call({{"files", files}});
    ASSERT_TRUE(r.is_error()) << files.dump();
    EXPECT_NE(r.message().find("invalid args `files` for command `resolve_dropped_file_paths`"), std::string::npos);
    EXPECT_NE(r.message().find(reason), std::string::npos) << r.message();
  }
  // Nothing was taken by the refused calls.
  json files = json::array();
  // An unknown key such as x is ignored, and 1700000001500 falls in second 1700000001, the time of
  // b.pdf.
  files.push_back(json::object({{"name", "b.pdf"}, {"size", 1}, {"lastModified", 1700000001500}, {"x", 1}}));
  files.push_back(json::array({"a.pdf", 5, 1700000000000}));
  files.push_back(json::object({{"name", "c.pdf"}, {"size", 1}, {"lastModified", 0}}));
  auto ok = call({{"files", files}});
  // Results follow the request, not the snapshot, which holds a before b; the unmatched c.pdf
  // becomes null.
  EXPECT_EQ(ok.value(), json::array({b, a, nullptr})) << ok.message();
  EXPECT_EQ(call({{"files", json::array({json::array({"a.pdf", 5, 1700000000000})})}}).value(), json::array({nullptr}));
  replace_snapshot({a});
  EXPECT_EQ(call({{"files", json::array()}}).value(), json::array());  // still empties the snapshot
  EXPECT_EQ(take_and_match({{"a.pdf", 5, 1700000000000}}), Matches{std::nullopt});
}

TEST(DragCaptureCommand, InstallsThroughThePlatformOnTheMainThreadAndAnswersNull) {
  testing::ShellCommands shell;
  EXPECT_EQ(shell.call("install_drag_capture").value_text(), "null");  // no platform: logged
  std::vector<void*> installed;
  // The installer would outlive this test while referring to its local vector, so it is cleared at
  // the end.
  set_capture_installer([&](void* view) { installed.push_back(view); });
  EXPECT_EQ(shell.call("install_drag_capture", json::object(), "main").value_text(), "null");
  shell.backend.pump();
  EXPECT_EQ(installed, std::vector<void*>{nullptr});  // the fake backend has no native view
  set_capture_installer({});
}

}  // namespace
}  // namespace ludrin::file_drop
