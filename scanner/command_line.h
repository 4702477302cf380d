// TALMERON's command line. The BBS and existing timed jobs start the
// scanner without arguments, and then it does exactly what it always did;
// the options are for a sysop at the console or in a timed job.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace talm {

struct ScanCommand {
  enum class Action { kScan, kHelp, kVersion, kUsageError } action = Action::kScan;
  std::string error;                  // kUsageError: what is wrong
  std::string directory;              // -C DIR: run in DIR ("" for the current folder)
  bool dry_run = false;               // report messages to standard output, nothing written
  bool quiet = false;                 // no banner lines
  bool verbose = false;               // one summary line on standard error
  bool skip_empty = false;            // no message to a user without matches
  std::optional<uint64_t> max_lines;  // table lines per report, then a count
};

// Parses the arguments after the program name.
ScanCommand parse_scan_command(const std::vector<std::string>& arguments);

// The text of --help, of --version, and the short usage that follows a
// usage error on standard error.
std::string scan_help_text();
std::string scan_version_text();
std::string scan_usage_text();

// The program: parses the arguments after its name and does what they ask:
// the help or version on out (status 0), a usage error on err (status 2),
// or the scan, in the folder of -C. Returns the exit status.
int run_scan_command(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);

}  // namespace talm
