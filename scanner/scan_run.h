// One run of the scanner TALMERON: the keyword file, INIT.SRV, the loop over
// the users in key order, the report messages and the last-scanned marker.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scanner/host_config.h"

namespace talm {

// The keyword file, opened by this name in the current directory.
inline constexpr const char* kKeywordFileName = "TALMERON";

// The state of a run between the open and the close of the keyword file.
struct ScanState {
  int handle = 0;  // keyword file, 0 when it did not open
  HostConfig config;
  uint32_t last = 0;                 // the marker as read at the start
  std::optional<uint32_t> new_last;  // number of the last directory record read
  std::string report_text;           // every report message of the run, "\n" ends
  bool directory_failed = false;     // a walk could not open DIRMES.SYS
};

// The keywords of the current user record: every item, whole, in chain
// order. An item that cannot be read ends the list before it.
std::vector<std::string> load_keywords(int handle);

// Reads the marker, then builds the report message of every user after the
// marker in key order who has keywords, into state.report_text. Stops at
// the first user whose walk cannot open the bulletin directory.
void scan_users(ScanState& state);

// The whole run: console lines on console, the report messages appended to
// the mail import file, then the marker stored. The marker moves only when
// every message has reached the mail import file and it was closed without
// error. Returns the exit status: 0, or 1 on any failure.
int run_scanner(std::ostream& console);

}  // namespace talm
