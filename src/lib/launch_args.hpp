// The command line and the operating system's "open" requests turned into what the shell acts
// on: deep links of the program's scheme, paths of files and folders, and everything else.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ludrin {

struct SortedArguments {
  std::vector<std::string> deep_links;  // URLs of the scheme "diduzidavez"
  std::vector<std::string> files;       // existing files and folders (symbolic links followed)
  std::vector<std::string> other;       // flags, words, paths that name nothing
};

// Sorts a launch's arguments (program path first, skipped), keeping their order. Without
// `cwd` a path stays as typed and a relative one is looked up in this process's working
// folder; with `cwd` (a later launch's working folder) a relative path is joined to it, so
// the path handed on names the file that launch meant.
SortedArguments sort_launch_arguments(const std::vector<std::string>& args,
                                      const std::optional<std::string>& cwd = std::nullopt);

// A launch argument "file://[localhost]/path" as its percent-decoded path (query and fragment
// dropped); nothing for another host or anything that is not a file URL.
std::optional<std::string> local_file_url_path(const std::string& arg);

// The launch-file list: the `files` of the sorting above.
std::vector<std::string> parse_launch_files(const std::vector<std::string>& args,
                                            const std::optional<std::string>& cwd = std::nullopt);

// A URL the operating system asked to open, as a path: "file://" removed, percent escapes
// decoded (a "+" stays); not a file URL: nothing. Decoded bytes that are not UTF-8 are
// logged and the raw text is used.
std::optional<std::string> file_url_to_path(const std::string& url);

// The first UTF-8 fault of `bytes` as a decoder words it, or nothing for valid text.
std::optional<std::string> utf8_error(const std::string& bytes);

// ["a", "b"]: texts quoted with backslash escapes, comma-separated, in brackets.
std::string quoted_list(const std::vector<std::string>& texts);

}  // namespace ludrin
