// The harnesses' check that the library never breaks a sound file: the
// state of a record file's tries before and after a fuzzed run, as the trie
// checker sees them.
#pragma once

namespace talm::fuzz {

enum class Tries {
  kMissing,  // the file is not there
  kSound,    // it opens and every index passes the trie checker
  kBroken,   // it does not open, or an index fails the checker
};

// Opens the record file name read-only, checks it and closes it again.
Tries file_tries(const char* name);

// Ends the process with a report on standard error when a file that was
// missing or sound before a run is neither after it.
void expect_not_broken(const char* harness, const char* name, Tries before);

// Ends the process with a report on standard error when the record file
// name, missing or sound before a run, now has exactly one index and that
// index fails the checker.
void expect_sound_if_one_index(const char* harness, const char* name, Tries before);

}  // namespace talm::fuzz
