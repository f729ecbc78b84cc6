// The run-event handler, the second-launch callback and deep-link dispatch (src/lib/lifecycle.hpp).
#pragma once
#include "src/lib/lifecycle.hpp"
