// The walk of the bulletin directory for one user: open DIRMES.SYS, find
// the start with the binary search, read every record from there to the
// end, and test the eligible new bulletins against the user's keywords.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scanner/dir_record.h"
#include "scanner/message_texts.h"

namespace talm {

struct WalkResult {
  bool opened = false;             // false: DIRMES.SYS could not be opened
  std::vector<DirRecord> matches;  // in directory order, subjects as tested
};

// Whether a record is a bulletin in a status that is tested: type 'B' and a
// status other than 'K' (killed) and 'A' (archived).
bool is_eligible(const DirRecord& record);

// Runs the three keyword tests on record in order, stopping at the first
// that matches. The subject test upper-cases record.subject, so a record
// that matched through its subject or text carries the upper-cased subject.
// Message texts come from texts when given, so that a run reads each
// message file once.
bool test_record(DirRecord& record, const std::string& mail_prefix,
                 std::span<const std::string> keywords, MessageTexts* texts = nullptr);

// Reads the open directory from the record that the search for last puts
// it on to the end, setting new_last to the number of every record read,
// and passes each eligible record numbered above last to test, in file
// order. A read error or a partial record ends the walk like the end of
// the file.
void walk_new_bulletins(File& directory, uint32_t last, std::optional<uint32_t>& new_last,
                        const std::function<void(DirRecord&)>& test);

// Walks the directory at dirmes_path from the record that the search for
// last puts it on. Every record read sets new_last to its number. A record
// numbered last or lower was reported by an earlier run: it is read but not
// tested. A read error or a partial record ends the walk like the end of
// the file.
WalkResult walk_directory(const std::string& dirmes_path, const std::string& mail_prefix,
                          uint32_t last, std::span<const std::string> keywords,
                          std::optional<uint32_t>& new_last, MessageTexts* texts = nullptr);

}  // namespace talm
