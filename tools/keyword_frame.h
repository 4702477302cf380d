// The frame that the three keyword tools share: the command line, the usage
// tests, the keyword file and its schema, the caller's callsign and user
// record, the splitting of an argument into words, and the test whether a
// stored keyword matches a word.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talm {

// The keyword file: the record file "TALMERON" (on disk "TALMERON.fil") in
// the current directory, with item chains and one index, index 0, of
// letters and digits over the 6 bytes of the record.
inline constexpr const char* KEYWORD_FILE_NAME = "TALMERON";
inline constexpr int16_t KEYWORD_INDEX_DEFINITION[] = {2, 6, 0, -1};

// A user record is the callsign padded with NUL bytes to this length.
inline constexpr int USER_KEY_LENGTH = 6;
// The add tool stores at most this many characters of a word.
inline constexpr int MAX_KEYWORD_LENGTH = 16;

// The caller's words begin at this argument; arguments 2 to 4 come from the
// host BBS and are not read.
inline constexpr int FIRST_WORD_ARGUMENT = 5;

inline constexpr const char* OPEN_ERROR_TEXT = "*** Error: Cannot open keyword file\n";
// Printed in place of a confirmation, or of the list, when a change the tool
// needed (the caller's user record, a new or deleted keyword) did not reach
// the keyword file.
inline constexpr const char* UPDATE_ERROR_TEXT = "*** Error: Cannot update keyword file\n";

// The caller as argv[1] names them.
struct Caller {
  std::string callsign;  // at most 6 characters, as typed
  std::string user_key;  // the callsign padded with NUL bytes to 6 bytes
};

// The state of one tool run, from the open of the keyword file to its close.
struct KeywordRun {
  int handle = 0;
  Caller caller;
  // rf_find copies the caller's record here; the tools make no further use
  // of it. It holds any record the library can store, so a long record
  // written by other means is still read.
  std::vector<char> record_buffer;
  // rf_next_item copies one keyword item here. The add tool never stores
  // more than 16 bytes, but a file written by other means may hold longer
  // items; the buffer holds the longest item the library can store, so every
  // item arrives whole and is treated as a keyword like any other.
  std::vector<char> item_buffer;
  // Set when a change failed; the run then tries no further change.
  bool failed = false;
};

// The argument at place i, or nullptr when the command line is shorter.
const char* argument_at(int argc, char** argv, int i);

// Usage test of the add and delete tools: argv[5] missing, shorter than 2
// characters, or beginning with "?".
bool word_tool_usage_fails(int argc, char** argv);
// Usage test of the list tool: argv[5] present and beginning with "?".
bool list_tool_usage_fails(int argc, char** argv);

// Opens the keyword file for writing with index 0, creating it when it does
// not exist. Returns the handle, or 0 when it can neither be opened nor
// created. A file that exists but cannot be opened is never created anew.
int open_keyword_file();

// The caller named by argv[1] (nullptr when missing): leading blanks and
// hyphens skipped, the run up to the next blank or hyphen kept, cut to 6
// characters, no case change.
Caller caller_callsign(const char* argument);

// Makes the caller's user record the current record of the open keyword
// file, adding it (with no items) when it is missing; the next rf_next_item
// then delivers its first keyword. Returns false when the record can be
// neither found nor added.
bool ensure_user_record(KeywordRun& run);

// Upper-cases a to z in argument and calls word_operation with each word, in
// order. Words are separated by runs of blanks, commas and line feeds; the
// argument may be of any length.
void split_words(std::string_view argument,
                 const std::function<void(const std::string&)>& word_operation);

// Whether a stored keyword item matches a word: the word begins with all the
// item's bytes. The item SAT matches SAT and SATNET; SATNET does not match
// SAT. An item of any length is compared whole.
bool keyword_matches(std::span<const char> item, std::string_view word);

// How a walk over the caller's keywords ended.
enum class KeywordWalk {
  kMatch,       // an item matches the word; it is the current element
  kEnd,         // the last item was passed; the current element is the last
                // item, or the user record when it has none
  kUnreadable,  // an item could not be read; the list ends before it
};

// Walks the current user record's items from the first one and stops at the
// first that matches word.
KeywordWalk find_matching_keyword(KeywordRun& run, std::string_view word);

// Opens the keyword file and readies the run for the caller named by
// argument. Returns false when the file cannot be opened.
bool begin_keyword_run(KeywordRun& run, const char* callsign_argument);
// Closes the keyword file.
void end_keyword_run(KeywordRun& run);

// The run of the add and delete tools: the usage test (printing usage_text
// when it fails), the keyword file, then word_operation on every word of
// every argument from argv[5] on, in order. Returns the exit status, 0.
int run_word_tool(int argc, char** argv, std::ostream& out, const char* usage_text,
                  const std::function<void(KeywordRun&, const std::string&)>& word_operation);

}  // namespace talm
