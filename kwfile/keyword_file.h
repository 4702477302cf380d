// Opening, creating and closing the keyword file. An open keyword file is a
// record file handle together with the keyword file's lock, which is taken
// before the file is opened and let go after it is closed; after taking it
// the file is opened by name, so a program always sees the current file.
#pragma once

#include <chrono>
#include <string>

#include "kwfile/lock.h"
#include "kwfile/result.h"

namespace talm {

// How a program opens the keyword file.
enum class KeywordOpen {
  kCreate,  // writes allowed; a missing or 0-byte file is built anew first
  kWrite,   // writes allowed; a missing file stays missing
  kRead,    // no writes, and nothing is created
};

struct KeywordFile {
  int handle = 0;  // the record file's handle, index 0 current; 0 while closed
  LockGuard lock;  // "TALMERON.LCK", held while handle is open
};

// Takes the lock (waiting at most lock_wait), then opens the keyword file in
// folder ("" for the current folder). With kCreate, a file that is missing,
// or that has 0 bytes (a creation cut short holds nothing), is built under
// another name with the schema's empty index and moved into place in one
// step, so that it appears whole or not at all; a file that exists but
// cannot be opened is never replaced. Returns kOk with file open, or kBusy,
// kLockFailed, kMissing (kWrite and kRead only), kCannotCreate or
// kCannotOpen (rf_errno then tells why) with file closed and the lock let go.
KwResult open_keyword_file(KeywordFile& file, KeywordOpen how, std::chrono::milliseconds lock_wait,
                           const std::string& folder = "");

// Closes the file (which flushes what this handle wrote) and then lets the
// lock go. Returns kOk, or kWriteError when the close reported a failure;
// either way the file is closed and the lock let go. A file that is not open
// gives kOk.
KwResult close_keyword_file(KeywordFile& file);

}  // namespace talm
