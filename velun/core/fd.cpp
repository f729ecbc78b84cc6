/*
 * Wraps POSIX and stream calls so that callers get one plain result for a whole operation.
 * keep_unreadable_copy builds on two of the others: read_file loads the source into memory, then
 * write_all puts it into a newly created file.
 */
#include "velun/core/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

namespace velun {

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write of 4 out of 10 bytes, the next call starts at offset 4 and asks for 6.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    // Saved before stat can overwrite it. mkdir can fail on an existing folder with other errors
    // than EEXIST, so stat decides instead.
    int err = errno;
    struct stat st{};
    if (::stat(partial.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return ENOTDIR;
    }
    return err;
  }
  return 0;
}

std::optional<std::string> read_file(const std::filesystem::path& path, int& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno;
    return std::nullopt;
  }
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) {
    error = EIO;
    return std::nullopt;
  }
  return out.str();
}

bool keep_unreadable_copy(const std::filesystem::path& path) {
  int err = 0;
  auto content = read_file(path, err);
  if (!content) return false;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path copy = path;
    // The first try carries no number; names already taken lead to "-1", "-2" and so on up to
    // "-99".
    copy += std::string(".unreadable-") + stamp + (n ? "-" + std::to_string(n) : "");
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = write_all(fd, *content) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when writing
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(copy.c_str());
    return ok;
  }
  return false;
}

}  // namespace velun
