// Lexical parts of a path string, read the way the file commands need them: trailing
// separators and "." components do not count, and nothing touches the disk.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ludrin::path_parts {

// The folder part. None for "/", "" and a path made only of separators or "."; "" for a
// relative one-component path ("a.pdf"). A trailing ".." is a component like any other.
std::optional<std::string> parent(std::string_view path);

// The final component; none when the path has none or ends in "..".
std::optional<std::string> file_name(std::string_view path);

// The part of the final component after its last dot; none when there is no dot, or the only
// dot is the name's first character (".tmp").
std::optional<std::string> extension(std::string_view path);

// `folder` and `name` with one separator between them.
std::string join(std::string_view folder, std::string_view name);

// Whether two folder strings name the same components ("/media/" and "/media" do).
bool same_components(std::string_view a, std::string_view b);

}  // namespace ludrin::path_parts
