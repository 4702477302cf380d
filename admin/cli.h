// TALMADM's command line: the program's help and version, the table of
// subcommands with their options and help texts, and the dispatch.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace talm::admin {

// Runs TALMADM with the arguments after the program name. Returns the exit
// status: 0, 1 or 2 (see kExitOk, kExitFailed, kExitUsage).
int run_admin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace talm::admin
