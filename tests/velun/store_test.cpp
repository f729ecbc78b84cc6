/*
 * Checks the JSON key-value stores against real files: what opening accepts, what saving writes
 * and when, and what survives a failure. The fixture gives each test its own temporary root and a
 * data folder path beneath it, which a Collection obtains through a callback. Tests open a store
 * from the collection, change it in memory, then compare the bytes on disk after an explicit save,
 * a delayed save or the end of the collection. One test forks a child process to stop a save
 * halfway.
 */
#include "velun/plugins/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace velun::store {
namespace {
namespace fs = std::filesystem;

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened yields an empty
// string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velun-store-XXXXXX";
    root_ = mkdtemp(tmpl);
    // Only the root exists at this point. Tests that need a file in place beforehand create this
    // folder themselves; the others leave that to the store's save.
    dir_ = root_ / "data" / "org.example.test";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::unique_ptr<Collection> collection(std::chrono::milliseconds delay = std::chrono::milliseconds(100)) {
    // The folder path is copied into the callback, so the collection doesn't depend on the
    // fixture's member.
    return std::make_unique<Collection>([d = dir_] { return std::optional<fs::path>(d); }, delay);
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    // Directory order is unspecified. Sorting puts "s.json" before any longer name that begins
    // with it, so tests can rely on the positions.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path root_, dir_;
};

TEST_F(StoreTest, OpensOnceSavesPrettyOwnerOnlyAndKeepsUnknownKeys) {
  fs::create_directories(dir_);
  // Duplicate keys: the last value counts. Keys nobody names survive every save.
  spit(dir_ / "s.json", R"({"keep": {"deep": 1, "deep": 2}, "a": 1, "a": 3})");
  auto c = collection();
  auto s = c->open("s.json");
  ASSERT_TRUE(s) << s.error;
  EXPECT_EQ(c->open("s.json").store, s.store) << "one in-memory store per file";
  EXPECT_EQ(s->get("a"), json(3));
  EXPECT_EQ(s->get("keep"), json({{"deep", 2}}));
  EXPECT_FALSE(s->get("missing"));

  spit(dir_ / "s.json", R"({"a": 99})");  // edits by hand after the first open are not seen
  EXPECT_EQ(c->open("s.json")->get("a"), json(3));

  s->set("b", "x");
  s->erase("a");
  // Erasing an absent key must be harmless and must not spoil the save that follows.
  s->erase("never-there");
  // save() returns an error only on failure, so an empty result is success.
  ASSERT_FALSE(s->save());
  // Pins the exact format: sorted keys, two-space indent and a final newline. The 99 written by
  // hand is gone, because the save writes the state in memory and doesn't merge with the file.
  EXPECT_EQ(slurp(dir_ / "s.json"), "{\n  \"b\": \"x\",\n  \"keep\": {\n    \"deep\": 2\n  }\n}\n");
  struct stat st{};
  ASSERT_EQ(stat((dir_ / "s.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(files(), std::vector<fs::path>{"s.json"}) << "no temporary file left behind";
}

TEST_F(StoreTest, UnusableFilesOpenEmptyAndAreKeptAsideBeforeTheFirstSave) {
  struct Case {
    const char* content;
    // Valid JSON is not enough: an array or a bare string is set aside like broken text, because
    // the top level must be an object. An empty file is set aside too, while a missing one leaves
    // nothing to keep.
    bool kept_aside;
  } cases[] = {
      {"{not json", true}, {"[1, 2]", true}, {"", true}, {"\"text\"", true}, {nullptr, false} /* no file */};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.content ? tc.content : "<missing>");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (tc.content) spit(dir_ / "s.json", tc.content);
    auto c = collection();
    auto s = c->open("s.json");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->entries().empty());
    s->set("k", true);
    ASSERT_FALSE(s->save());
    EXPECT_EQ(json::parse(slurp(dir_ / "s.json")), json({{"k", true}}));
    auto names = files();
    ASSERT_EQ(names.size(), tc.kept_aside ? 2u : 1u);
    if (tc.kept_aside) {
      EXPECT_EQ(names[1].string().rfind("s.json.unreadable-", 0), 0u) << names[1];
      // The copy kept aside must hold the original bytes, so that a user's damaged file can still
      // be recovered by hand.
      EXPECT_EQ(slurp(dir_ / names[1]), tc.content);
    }
  }
}

TEST_F(StoreTest, AutomaticSaveAfterTheLastChangeAndSaveWhenTheCollectionEnds) {
  {
    auto c = collection(std::chrono::milliseconds(30));
    auto s = c->open("auto.json");
    s->set("n", 1);
    s->set("n", 2);
    // Polls for up to 200 times 10 ms, about two seconds, so a slow machine passes while a quick
    // one hardly waits.
    for (int i = 0; i < 200 && !fs::exists(dir_ / "auto.json"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir_ / "auto.json"));
    EXPECT_EQ(json::parse(slurp(dir_ / "auto.json")), json({{"n", 2}}));
  }
  {
    auto c = collection(std::chrono::hours(1));  // never due: only the save at the end writes
    c->open("exit.json")->set("bye", true);
    // Still absent while the collection lives. The file read after this block can therefore only
    // come from the collection's destruction.
    EXPECT_FALSE(fs::exists(dir_ / "exit.json"));
  }
  EXPECT_EQ(json::parse(slurp(dir_ / "exit.json")), json({{"bye", true}}));
}

TEST_F(StoreTest, SaveFailuresAreReportedAndTheChangesStayForTheNextSave) {
  fs::create_directories(root_);
  spit(root_ / "blocker", "a file where a folder should be");
  // A path below a regular file can't be created, and this holds even for root, unlike a folder
  // with its permissions removed. On Linux the error is ENOTDIR, number 20.
  Collection c([r = root_] { return std::optional<fs::path>(r / "blocker" / "sub"); });
  auto s = c.open("s.json");
  ASSERT_TRUE(s);
  s->set("k", 1);
  auto err = s->save();
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("(os error 20)"), std::string::npos) << *err;
  EXPECT_EQ(s->get("k"), json(1));

  // With no folder at all, opening itself fails and gives an error text, whereas an unwritable
  // folder shows up only when saving.
  Collection nowhere([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(nowhere.open("s.json"));
  EXPECT_FALSE(nowhere.open("s.json").error.empty());
}

TEST_F(StoreTest, ACrashBetweenWriteAndRenameLeavesTheOldContentWhole) {
  fs::create_directories(dir_);
  const std::string old_content = "{\n  \"old\": \"" + std::string(4096, 'o') + "\"\n}\n";
  spit(dir_ / "s.json", old_content);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Collection c([d = dir_] { return std::optional<fs::path>(d); });
    auto s = c.open("s.json");
    // One mebibyte against some four kilobytes of old content, so writing over the file in place
    // would be plain to see.
    s->set("new", std::string(1 << 20, 'n'));
    set_before_rename_hook([] { _exit(0); });  // the process dies with the new file written but not renamed
    (void)s->save();
    // Reached only if the hook never ran; the status 1 tells the parent so. Both exits use _exit,
    // which skips destructors and the fixture's TearDown, so the child can't save again or delete
    // the folder the parent still needs.
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the hook did not run";
  EXPECT_EQ(slurp(dir_ / "s.json"), old_content);

  // The next process reads the old content and its save lands whole.
  Collection c([d = dir_] { return std::optional<fs::path>(d); });
  auto s = c.open("s.json");
  ASSERT_TRUE(s->get("old"));
  s->set("new", 1);
  ASSERT_FALSE(s->save());
  auto saved = json::parse(slurp(dir_ / "s.json"));
  EXPECT_EQ(saved["new"], 1);
  EXPECT_EQ(saved["old"], std::string(4096, 'o'));
}

}  // namespace
}  // namespace velun::store
