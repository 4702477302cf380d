// The bounded, polling wait for a lock file's lock.
#include "platform/lock_wait.h"

#include <algorithm>
#include <thread>

namespace talm {

LockFailure wait_for_lock(std::chrono::milliseconds wait,
                          const std::function<LockTry()>& try_once) {
  // The steady clock does not jump when the system's time is set, so the bound holds.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    switch (try_once()) {
      case LockTry::kTaken:
        return LockFailure::kNone;
      case LockTry::kFailed:
        return LockFailure::kOther;
      case LockTry::kBusy:
        break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return LockFailure::kTimedOut;
    // The last pause is cut to the time left: with a wait of 10 ms the pauses are 1, 2, 4 and
    // about 3 ms, and one more try follows.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace talm
