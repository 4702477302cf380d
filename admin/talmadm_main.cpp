// TALMADM, the sysop's utility for the keyword file: parses the command
// line, runs the subcommand and exits with its status.
#include <iostream>
#include <string>
#include <vector>

#include "admin/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return talm::admin::run_admin(arguments, std::cout, std::cerr);
}
