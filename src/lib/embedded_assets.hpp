// The web interface built into the program (generated at build time from frontend/editor/dist).
#pragma once
#include "velun/assets/assets.hpp"

namespace ludrin {
const velun::assets::Table& embedded_assets();
}
