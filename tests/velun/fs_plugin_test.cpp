/*
 * Checks that a whole-file read accepts a regular file up to a size limit and answers anything
 * else with an error reply. Real files, a pipe and a folder are made in a fresh temporary folder,
 * and the device /dev/zero is used as it stands.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "velun/plugins/fs.hpp"

namespace velun::plugins {
namespace {
namespace fs = std::filesystem;

TEST(FsReadFile, OnlyRegularFilesWithinTheSizeLimitAreRead) {
  // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
  // literal.
  char tmpl[] = "/tmp/velun-fs-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  std::ofstream(dir / "doc.pdf") << "%PDF-1.7 body";
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  {
    // The inner block closes the stream, so all 100 bytes are on disk before the size is checked.
    std::ofstream big(dir / "big.pdf");
    big << std::string(100, 'x');
  }
  fs::create_directory(dir / "folder");

  auto ok = read_whole_file((dir / "doc.pdf").string());
  ASSERT_TRUE(ok.is_bytes()) << ok.message();
  EXPECT_EQ(ok.data()->size(), 13u);
  // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99 below.
  EXPECT_TRUE(read_whole_file((dir / "big.pdf").string(), 100).is_bytes());

  struct Case {
    fs::path path;
    std::uint64_t limit;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{
           {"/dev/zero", kMaxReadBytes, "not a regular file"},   // used to grow without end
           {dir / "pipe", kMaxReadBytes, "not a regular file"},  // used to block a worker
           {dir / "big.pdf", 99, "file is larger than 99 bytes"},
           {dir / "folder", kMaxReadBytes, "Is a directory (os error 21)"},
           {dir / "missing.pdf", kMaxReadBytes, "No such file or directory (os error 2)"},
       }) {
    auto reply = read_whole_file(c.path.string(), c.limit);
    ASSERT_TRUE(reply.is_error()) << c.path;
    EXPECT_EQ(reply.message(), "failed to open file at path: " + c.path.string() + " with error: " + c.reason);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velun::plugins
