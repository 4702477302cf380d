// The scanner TALMERON: runs one scan in the current directory (or as its
// options say) and exits with its status.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/run_memory.h"
#include "scanner/command_line.h"

int main(int argc, char** argv) {
  talm::set_up_run_memory();
  try {
    return talm::run_scan_command(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                  std::cerr);
  } catch (const std::bad_alloc&) {
    // The scan itself answers running out of memory; this is the rest.
    std::cerr << "TALMERON: out of memory\n";
    return 1;
  }
}
