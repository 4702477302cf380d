// The scanner TALMERON: runs one scan in the current directory (or as its
// options say) and exits with its status.
#include <iostream>
#include <string>
#include <vector>

#include "scanner/command_line.h"

int main(int argc, char** argv) {
  return talm::run_scan_command(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                std::cerr);
}
