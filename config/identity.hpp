// The application's identity, built into the program.
#pragma once
#include <string_view>

namespace ludrin::config {

// Fixed strings from which package_info, plugin_settings and allowed_origins build what the
// framework is told about the program. kDevOrigin is kDevServerUrl without its closing slash, the
// form an origin takes, so a new port has to be entered in both.
inline constexpr std::string_view kProductName = "Ludrin Rivor";
inline constexpr std::string_view kMainProgram = "ludrin-paper";
inline constexpr std::string_view kVersion = "3.3.0";
inline constexpr std::string_view kIdentifier = "com.diduzidavez.desktop";
inline constexpr std::string_view kAuthors = "Ludrin Rivor";
inline constexpr std::string_view kDescription = "Ludrin Rivor desktop application";
inline constexpr std::string_view kDeepLinkScheme = "diduzidavez";
inline constexpr std::string_view kDevServerUrl = "http://localhost:5173/";
inline constexpr std::string_view kAppOrigin = "velun://localhost";
inline constexpr std::string_view kDevOrigin = "http://localhost:5173";

}  // namespace ludrin::config
