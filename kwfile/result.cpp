// Words for the keyword file's results.
#include "kwfile/result.h"

#include "recfile/recfile.h"

namespace talm {

// Turns results into words for a diagnostic line and library failures into results.
const char* describe(KwResult result) {
  switch (result) {
    case KwResult::kOk:
      return "done";
    case KwResult::kEnd:
      return "end reached";
    case KwResult::kNotFound:
      return "not found";
    case KwResult::kMissing:
      return "no keyword file";
    case KwResult::kBusy:
      return "lock held by another program";
    case KwResult::kLockFailed:
      return "lock file cannot be opened or created";
    case KwResult::kCannotOpen:
      return "cannot be opened";
    case KwResult::kCannotCreate:
      return "cannot be created";
    case KwResult::kReadError:
      return "read error";
    case KwResult::kNoMemory:
      return "out of memory";
    case KwResult::kWriteError:
      return "write error";
  }
  // Reached by a value outside the enum; without a default label, a compiler can still warn when a
  // new enumerator has no words.
  return "unknown";
}

KwResult failure_of(int rf_error, KwResult otherwise) {
  // Memory running out says nothing about the file, so it wins over the caller's own meaning.
  return rf_error == RF_NO_MEMORY ? KwResult::kNoMemory : otherwise;
}

KwResult written(bool ok) {
  // Reads rf_errno, so call it straight after the library call it judges.
  return ok ? KwResult::kOk : failure_of(rf_errno, KwResult::kWriteError);
}

}  // namespace talm
