// Start-up: assembles the application on velun and gives the main thread to its event loop.
#pragma once

namespace ludrin {

// Returns the exit status once the event loop ends. Failures of the context or the build
// end the process with status 101.
int run();

}  // namespace ludrin
