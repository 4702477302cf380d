// Runs a program as the host BBS does: in a given directory, with given
// arguments, capturing its standard output and exit status.
#pragma once

#include <string>
#include <vector>

namespace talm_test {

struct ProgramResult {
  std::string out;  // everything written to standard output
  int status = -1;  // the exit status, or -1 when the program did not exit
};

// Starts program in dir with args as argv[1] and after. A program still
// running after a minute is stopped, so a hang fails the test instead of
// holding up the run.
ProgramResult run_program(const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args);

}  // namespace talm_test
