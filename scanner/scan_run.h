// One run of the scanner TALMERON: the keyword file, INIT.SRV, the loop over
// the users in key order, the report messages and the last-scanned marker.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kwfile/schema.h"
#include "scanner/host_config.h"
#include "scanner/report_spool.h"

namespace talm {

// The state of a run between the open and the close of the keyword file.
struct ScanState {
  int handle = 0;  // keyword file, 0 when it did not open
  HostConfig config;
  uint32_t last = 0;                 // the marker as read at the start
  std::optional<uint32_t> new_last;  // number of the last directory record read
  ReportSpool* spool = nullptr;      // every report message of the run, "\n" ends
  bool directory_failed = false;     // a walk could not open DIRMES.SYS
};

// The keywords of the current user record: every item, whole, in chain
// order. An item that cannot be read ends the list before it.
std::vector<std::string> load_keywords(int handle);

// Reads the marker, then writes the report message of every user after the
// marker in key order who has keywords to state.spool, from one shared walk
// of the bulletin directory. When no user has keywords the directory is not
// opened; when it cannot be opened, state.directory_failed is set.
void scan_users(ScanState& state);

// The whole run: console lines on console, the report messages appended to
// the mail import file, then the marker stored. The marker moves only when
// every message has reached the mail import file and it was closed without
// error. Returns the exit status: 0, or 1 on any failure. The users are
// scanned by scan (tests pass another way of scanning to compare).
int run_scanner(std::ostream& console, void (*scan)(ScanState&) = scan_users);

}  // namespace talm
