// File-system plugin: reading files for the page. File contents travel as raw bytes.
#pragma once
#include <cstdint>

#include "velun/core/app.hpp"

namespace velun::plugins {

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  void register_commands(PluginCommands& commands) override;
};

// The largest file handed to the page: what the processing server accepts as one upload.
inline constexpr std::uint64_t kMaxReadBytes = 2ULL * 1024 * 1024 * 1024;

// The whole of a regular file of at most `limit` bytes, or "failed to open file at path:
// {path} with error: {reason}" (an OS error, "not a regular file" for devices, pipes and
// sockets, or "file is larger than {n} bytes"). Never blocks on a pipe.
Reply read_whole_file(const std::string& path, std::uint64_t limit = kMaxReadBytes);

}  // namespace velun::plugins
