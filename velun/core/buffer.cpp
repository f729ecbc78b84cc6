#include "velun/core/buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace velun {

Bytes large_buffer(std::size_t size) {
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  Bytes out;
  out.reserve(size);
  if (size >= kHuge) {
    // Advise the whole huge pages inside the (not yet touched) allocation; an advice the
    // kernel refuses changes nothing.
    auto begin = (reinterpret_cast<std::uintptr_t>(out.data()) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(out.data()) + size) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  out.resize(size);
  return out;
}

}  // namespace velun
