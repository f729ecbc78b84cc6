// The setup routine: start-up work once the event loop is ready.
#pragma once
#include <optional>
#include <string>

#include "velun/core/app.hpp"

namespace ludrin {

// Answers an error message to fail start-up.
std::optional<std::string> setup(velun::AppHandle& app);

// Builds the window "main" (1280 x 800, "Ludrin Rivor", the embedded index page).
std::optional<std::string> build_main_window(velun::AppHandle& app);

// The address the windows load: the embedded interface, or the development server in
// development builds.
std::string start_url();

}  // namespace ludrin
