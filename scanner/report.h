// The console lines of a run and the text of one report message, with "\n"
// line ends (they become CR LF when the text is written to the mail import
// file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scanner/dir_record.h"
#include "talm_version.h"

namespace talm {

// The program's name and version as callers see it: "TALMERON v1.2".
#define TALMERON_NAME_VERSION "TALMERON v" TALM_VERSION_SHORT

// The notice of year and authorship that follows the program's name and
// version on the banner line and at the end of every report message.
#define TALMERON_NOTICE "  (C) 2026 The TALMERON developers"

// The banner and host lines that start every run's console output.
inline constexpr const char* kBannerLine = TALMERON_NAME_VERSION TALMERON_NOTICE "\n";
inline constexpr const char* kHostLine =
    "Bulletin SCAN list service for host BBS interface v1 (INIT.SRV, DIRMES.SYS)\n";
// Printed when there is no keyword file.
inline constexpr const char* kNoKeywordsLine = "*** No user SCAN keywords found\n";

// One table line: "%6lu %6lu %-6s %-6s %s\n" with number, length, to, from
// and subject.
std::string report_line(const DirRecord& record);

// The lines of a report message before its table: the "SP" header line to
// callsign (at most its first 6 characters) from bbs_call, the title, and
// either the table heading (when any_match) or the line saying that none
// matched.
std::string report_opening(std::string_view callsign, std::string_view bbs_call, bool any_match);

// How a sysop's options shape the reports; by default every user with
// keywords gets a message with every match.
struct ReportShape {
  bool skip_empty = false;            // no message to a user without matches
  std::optional<uint64_t> max_lines;  // table lines per message, then a count
};

// The line that ends a table cut short by max_lines: how many more matched.
std::string report_more_line(uint64_t more);

// The lines that end every report message: the closing notice and "/EX".
std::string report_closing();

// The whole report message for one user: the "SP" header line to callsign
// (at most its first 6 characters) from bbs_call, the table of matches (or
// the line saying that none matched), the closing notice and "/EX".
std::string report_message(std::string_view callsign, std::string_view bbs_call,
                           std::span<const DirRecord> matches);

}  // namespace talm
