// The keyword file that a TALMADM subcommand works on, the names of the
// files kept beside it (backup, new copy, salvaged copy, damaged original),
// its lock, and the reading and replacing of the whole file.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "kwfile/lock.h"
#include "platform/env.h"

namespace talm::admin {

// How long a subcommand waits for another program to let the keyword
// file's lock go.
inline constexpr std::chrono::milliseconds kAdminLockWait{10000};

struct KeywordTarget {
  std::string path;    // the keyword file, as given or "TALMERON.fil"
  std::string folder;  // where it lies ("" for the current folder)
  std::string stem;    // path without its extension

  // stem + extension, e.g. ".BAK".
  std::string beside(const char* extension) const { return stem + extension; }
  // Whether this is the standard keyword file of its folder.
  bool is_standard() const;
};

// The target named by a FILE argument (empty: "TALMERON.fil" here). A name
// without a dot gets ".fil", as the record file library does.
KeywordTarget keyword_target(const std::string& file_argument);

// Takes the keyword file's lock ("TALMERON.LCK" in the target's folder)
// into guard, waiting at most wait. *error says why when it fails.
bool lock_target(const KeywordTarget& target, LockGuard& guard, std::chrono::milliseconds wait,
                 std::string* error);

// The whole file, or nullopt with *error set.
std::optional<std::string> read_whole_file(const std::string& path, std::string* error);

// Writes bytes as a new file at path (an older file of that name is
// removed first) and flushes it to the disk.
bool write_new_file(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace talm::admin
