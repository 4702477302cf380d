// Taking the lock files through the platform layer.
#include "kwfile/lock.h"

#include "kwfile/schema.h"

namespace talm {

// Both locks go through one routine, which moves the platform's lock into the guard; the two
// wrappers differ in the file name they pass on.
KwResult take_lock(LockGuard& guard, const std::string& path, std::chrono::milliseconds wait) {
  LockFailure why = LockFailure::kNone;
  guard.lock_ = env().lock(path, wait, &why);
  if (guard.lock_) return KwResult::kOk;
  // A timed-out wait alone means another holder; a failure for another reason, even kNone, becomes
  // kLockFailed.
  return why == LockFailure::kTimedOut ? KwResult::kBusy : KwResult::kLockFailed;
}

KwResult lock_keyword_file(LockGuard& guard, std::chrono::milliseconds wait,
                           const std::string& folder) {
  return take_lock(guard, path_in(folder, kKeywordLockName), wait);
}

KwResult lock_scan(LockGuard& guard, std::chrono::milliseconds wait, const std::string& folder) {
  return take_lock(guard, path_in(folder, kScanLockName), wait);
}

}  // namespace talm
