// One run of the scanner TALMERON: the locks, the keyword file, INIT.SRV,
// the users in key order, the report messages, the journalled append to the
// mail import file, the last-scanned marker and the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kwfile/schema.h"
#include "scanner/host_config.h"
#include "scanner/report_spool.h"
#include "scanner/shared_scan.h"

namespace talm {

// How long a run waits for its locks, and what the sysop asked for on the
// command line (nothing, when the BBS or a timed job starts the scanner).
struct ScanOptions {
  // For an earlier scan to end ("TALMSCAN.LCK").
  std::chrono::milliseconds scan_wait = std::chrono::hours(1);
  // For a program that reads or changes the keyword file ("TALMERON.LCK");
  // each holds it only for a moment.
  std::chrono::milliseconds keyword_wait = std::chrono::minutes(10);
  // The report messages go to the console instead of the mail import file,
  // and neither that file nor the keyword file is touched.
  bool dry_run = false;
  bool quiet = false;    // no banner lines
  bool verbose = false;  // one summary line on the error stream
  ReportShape shape;     // which users get a message, and how long
};

// What a run has read while it held the keyword file, and what its scan
// makes of it. The keyword file is closed while the users are scanned.
struct ScanState {
  HostConfig config;
  uint32_t last = 0;                 // the marker as read at the start
  std::vector<ScanUser> users;       // those after the marker who have keywords
  std::optional<uint32_t> new_last;  // number of the last directory record read
  ReportSpool* spool = nullptr;      // every report message of the run, "\n" ends
  bool directory_failed = false;     // a walk could not open DIRMES.SYS
  ReportShape shape;                 // as the options say
  ScanCounts counts;                 // what the scan did
};

// Writes the report message of every user in state.users to state.spool,
// from one shared walk of the bulletin directory. When there is no user the
// directory is not opened; when it cannot be opened, state.directory_failed
// is set.
void scan_users(ScanState& state);

// The whole run: console lines on console, the report messages appended to
// the mail import file, then the marker stored. The marker moves only when
// every message has durably reached the mail import file. Returns the exit
// status: 0, or 1 on any failure, each of which puts one line on errors
// naming the file and what failed (or saying that memory ran out). The
// users are scanned by scan (tests pass another way of scanning to compare).
int run_scanner(std::ostream& console, std::ostream& errors, const ScanOptions& options = {},
                void (*scan)(ScanState&) = scan_users);

// The same with the diagnostics on standard error and the usual waits.
int run_scanner(std::ostream& console, void (*scan)(ScanState&) = scan_users);

}  // namespace talm
