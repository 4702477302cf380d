// The locks beside the keyword file. "TALMERON.LCK" is held by every program
// from before it opens the keyword file until after it has closed it, so one
// program at a time reads or changes the file, and whatever replaces or
// creates the file does so while holding it. "TALMSCAN.LCK" keeps two scans
// from overlapping. Both are OS locks on files that stay in place; the system
// lets them go when the holder ends in any way, a kill included.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "kwfile/result.h"
#include "platform/env.h"

namespace talm {

// Holds one lock while it lives, or nothing.
class LockGuard {
 public:
  LockGuard() = default;
  LockGuard(LockGuard&&) = default;
  LockGuard& operator=(LockGuard&&) = default;

  bool held() const { return lock_ != nullptr; }
  // Lets the lock go; nothing happens when none is held.
  void release() { lock_.reset(); }

 private:
  friend KwResult take_lock(LockGuard& guard, const std::string& path,
                            std::chrono::milliseconds wait);
  std::unique_ptr<FileLock> lock_;
};

// Takes the lock of the lock file at path, waiting at most wait for another
// holder (0 tries once), and keeps it in guard, which must hold none. Returns
// kOk, kBusy when the wait ran out, or kLockFailed.
KwResult take_lock(LockGuard& guard, const std::string& path, std::chrono::milliseconds wait);

// "TALMERON.LCK" in folder ("" for the current folder).
KwResult lock_keyword_file(LockGuard& guard, std::chrono::milliseconds wait,
                           const std::string& folder = "");
// "TALMSCAN.LCK" in folder.
KwResult lock_scan(LockGuard& guard, std::chrono::milliseconds wait,
                   const std::string& folder = "");

}  // namespace talm
