// The frame that the three keyword tools share: the command line, the usage
// tests, the caller's callsign and user record, the splitting of an argument
// into words, the test whether a stored keyword matches a word, and one run
// of a tool from the open of the keyword file to its close. The keyword
// file's schema lives in kwfile/.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kwfile/keyword_file.h"

namespace talm {

// The caller's words begin at this argument; arguments 2 to 4 come from the
// host BBS and are not read.
inline constexpr int kFirstWordArgument = 5;

inline constexpr const char* kOpenErrorText = "*** Error: Cannot open keyword file\n";
// Printed in place of a confirmation, or of the list, when a change the tool
// needed (the caller's user record, a new or deleted keyword) did not reach
// the keyword file.
inline constexpr const char* kUpdateErrorText = "*** Error: Cannot update keyword file\n";

// The caller as argv[1] names them.
struct Caller {
  std::string callsign;  // at most 6 characters, as typed
  std::string user_key;  // the callsign padded with NUL bytes to 6 bytes
};

// The state of one tool run, from the open of the keyword file to its close.
struct KeywordRun {
  KeywordFile file;
  Caller caller;
  // rf_next_item copies one keyword item here. The add tool never stores
  // more than 16 bytes, but a file written by other means may hold longer
  // items; the buffer holds the longest item the library can store, so every
  // item arrives whole and is treated as a keyword like any other. It views
  // item_bytes, made by make_item_buffer.
  std::span<char> item_buffer;
  std::unique_ptr<char[]> item_bytes;
  // What the run prints. It is printed only after the close, which makes
  // every change durable, so that no confirmation is seen for a change that
  // a power loss could still take back.
  std::string output;
  // Set when the run wrote to the keyword file.
  bool changed = false;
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

// The caller named by argv[1] (nullptr when missing): leading blanks and
// hyphens skipped, the run up to the next blank or hyphen kept, cut to 6
// characters, no case change.
Caller caller_callsign(const char* argument);

// Makes the caller's user record the current record of the open keyword
// file, adding it (with no items) when it is missing; the next rf_next_item
// then delivers its first keyword. Returns false when the record can be
// neither found nor added, or memory ran out.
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
  kNoMemory,    // memory ran out; nothing is known of the rest of the list
};

// Walks the current user record's items from the first one and stops at the
// first that matches word.
KeywordWalk find_matching_keyword(KeywordRun& run, std::string_view word);

// Gives the run its item buffer. The buffer is not filled first: the
// library writes the bytes of each item it delivers, and only those are
// read, so a run pays only for the pages its items touch.
void make_item_buffer(KeywordRun& run);

// Ends the run's changes with the update error in its output.
void fail_change(KeywordRun& run);

// One run of a tool as the host BBS starts it: the usage test (printing
// usage_text when usage_fails), the refusal of the marker's key as a
// callsign (the usage text again), the keyword file under its lock (waiting
// a few seconds at most), work, and the close; then the run's output, or the
// update error when the close could not make the run's changes durable. Any
// failure to get memory ends in the tool's error line. What the run prints
// is appended to out, which the program then writes to the console. Returns
// the exit status, 0.
int run_tool(int argc, char** argv, std::string& out, bool usage_fails, const char* usage_text,
             const std::function<void(KeywordRun&)>& work);

// The run of the add and delete tools: word_operation on every word of every
// argument from argv[5] on, in order.
int run_word_tool(int argc, char** argv, std::string& out, const char* usage_text,
                  const std::function<void(KeywordRun&, const std::string&)>& word_operation);

}  // namespace talm
