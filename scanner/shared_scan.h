// The shared scan: one walk over the new part of the bulletin directory for
// all users of a run. Every eligible bulletin is tested once against the
// union of all users' keywords (the addressee by look-up, the subject and
// the message text through one keyword automaton, the message file read at
// most once), and each user's result comes from the keywords found. Every
// user is tested against the same records, so the marker that the walk
// leaves fits every user's report, even when the BBS appends bulletins
// while the scan runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scanner/host_config.h"
#include "scanner/report.h"
#include "scanner/report_spool.h"

namespace talm {

// A user of the run who has keywords, in the keyword file's order.
struct ScanUser {
  std::string callsign;
  std::vector<std::string> keywords;
};

// Walks the directory at config.dirmes_path once from the record that the
// search for last puts it on, and writes every user's report message, in
// the order of users, to spool. Each record read sets new_last to its
// number; a record numbered last or lower is read but not tested. Returns
// false, writing nothing, when the directory cannot be opened.
// What a shared scan did, for the sysop's summary.
struct ScanCounts {
  uint64_t reports = 0;   // report messages written
  uint64_t examined = 0;  // new eligible bulletins tested
};

// shape says which users get a message and how long its table may be;
// counts, when given, receives what was done; threads is how many threads
// search message files (search_threads() when not given; 0 searches them
// in the calling thread).
bool shared_scan(const HostConfig& config, uint32_t last, std::span<const ScanUser> users,
                 std::optional<uint32_t>& new_last, ReportSpool& spool,
                 const ReportShape& shape = {}, ScanCounts* counts = nullptr,
                 std::optional<unsigned> threads = std::nullopt);

}  // namespace talm
