// Small helpers over plain file descriptors.
#pragma once
#include <string>

namespace velun {

// Writes all of `data` to `fd`, retrying short writes and interruptions; false with errno set.
bool write_all(int fd, const std::string& data);

}  // namespace velun
