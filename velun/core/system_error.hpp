// System errors as text: the platform's description followed by " (os error {code})".
#pragma once
#include <string>
#include <string_view>

namespace velun {

std::string os_error_text(int code);
// `text` with the five characters & < > " ' as HTML character references, for text put into a page.
std::string html_escaped(std::string_view text);

// A path in double quotes with escapes, as error messages show it.
std::string quoted_path(std::string_view path);

}  // namespace velun
