// Small text helpers.
#pragma once
#include <string>
#include <string_view>

namespace ludrin {

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text
// (blanks, tabs, line breaks, no-break and the other Unicode spaces). Nothing else is removed.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace ludrin
