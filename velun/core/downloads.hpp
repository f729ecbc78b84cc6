// Downloads started by a page (a link with the download attribute, an object URL, a file response):
// the decisions, kept free of GTK so they run in unit tests. The GTK glue (gtk/downloads.hpp) asks
// the user where the file goes and hands WebKit the destination.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velun::downloads {

// Names longer than this (in bytes) are cut, keeping a short extension. Well below the 255 bytes a
// file name may have, so WebKit's "<name>.wkdownload" partial file and the dialog's own suffixes fit.
inline constexpr std::size_t kMaxNameBytes = 200;
// What a download is called when the page suggests nothing usable.
inline constexpr std::string_view kFallbackName = "download";
// Test builds only: with the automation flag on, downloads go into this folder without a dialog.
inline constexpr const char* kTestFolderVariable = "LUDRIN_TEST_DOWNLOAD_DIR";

// The page's suggested name made fit to be a file name: the last part after any '/' or '\\', no control
// characters (C0, DEL, C1, bidirectional overrides), no invalid UTF-8, no surrounding white space, not
// empty and not only dots (then "download"), at most kMaxNameBytes bytes with the extension kept.
std::string safe_file_name(std::string_view suggested);

// Where the save dialog opens: the user's downloads folder when it exists, else the home folder.
std::filesystem::path start_folder(const std::optional<std::filesystem::path>& downloads_folder,
                                   const std::filesystem::path& home);

// The folder downloads go to without asking: only when automation is on (test builds) and the
// variable holds an absolute path; otherwise std::nullopt and the user is asked.
std::optional<std::filesystem::path> test_folder(bool automation, const char* variable_value);

// The destination inside `folder` under the safe name; never outside it.
std::filesystem::path destination_in(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace velun::downloads
