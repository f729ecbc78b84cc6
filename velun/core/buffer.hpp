// Large byte buffers. Filling fresh memory page by page is what dominates moving hundreds of
// megabytes on some machines (each first touch of a 4 KiB page faults); a buffer asked for
// here is backed by transparent huge pages where the kernel offers them.
#pragma once
#include <cstddef>

#include "velun/core/json.hpp"

namespace velun {

// A zero-filled buffer of `size` bytes.
Bytes large_buffer(std::size_t size);

}  // namespace velun
