// The process's command line, kept by the entry point for start-up code that needs it.
#pragma once
#include <string>
#include <vector>

namespace ludrin {

void set_process_args(int argc, char** argv);
// Every argument, the program path first.
const std::vector<std::string>& process_args();

}  // namespace ludrin
