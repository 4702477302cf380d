// What an operation on the keyword file came to. The record file library's
// own reason for a failure stays in rf_errno.
#pragma once

namespace talm {

enum class KwResult {
  kOk,
  kEnd,           // a walk passed the last user, or the last item of a chain
  kNotFound,      // the record or item asked for is not in the file
  kMissing,       // there is no keyword file, or only a 0-byte one, which holds nothing
  kBusy,          // another program held the lock for the whole wait
  kLockFailed,    // the lock file could not be opened or created
  kCannotOpen,    // the file is there but is no keyword file this program can open
  kCannotCreate,  // the missing file could not be built or moved into place
  kReadError,     // an element could not be read, or is damaged
  kNoMemory,      // the library could not get the memory it needed
  kWriteError,    // a change, or the flush at the close, did not reach the disk
};

// A few words for a diagnostic line, such as "lock held by another program".
const char* describe(KwResult result);

// The result of a library call that failed with rf_error where the failure
// would otherwise mean otherwise: kNoMemory when memory ran out.
KwResult failure_of(int rf_error, KwResult otherwise);

// The result of a change that wrote (ok) or failed with rf_errno: kOk, or
// kNoMemory or kWriteError.
KwResult written(bool ok);

}  // namespace talm
