// The setup routine: start-up work once the event loop is ready (src/lib/lifecycle.hpp).
#pragma once
#include "src/lib/lifecycle.hpp"
