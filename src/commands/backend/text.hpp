// UTF-8 helpers for file names and the server's output.
#pragma once
#include <string>
#include <string_view>

namespace ludrin::backend {

bool is_valid_utf8(std::string_view bytes);

// Every invalid sequence becomes U+FFFD (one per maximal invalid prefix, as the usual
// lossy decoders do).
std::string utf8_lossy(std::string_view bytes);

}  // namespace ludrin::backend
