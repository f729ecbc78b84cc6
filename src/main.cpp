/*
 * Records the process arguments before run starts, then exits with run's result.
 */
#include "src/lib/process_args.hpp"
#include "src/lib/run.hpp"

int main(int argc, char** argv) {
  ludrin::set_process_args(argc, argv);
  return ludrin::run();
}
