// The setup routine: start-up work once the event loop is ready.
#pragma once
#include <optional>
#include <string>

#include "velun/core/app.hpp"

namespace ludrin {

// Answers an error message to fail start-up.
std::optional<std::string> setup(velun::AppHandle& app);

}  // namespace ludrin
