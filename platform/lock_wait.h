// The bounded wait for a lock file's lock, the same on every system: the
// system's own non-blocking try is repeated until it takes the lock, fails
// for another reason, or the wait is over.
#pragma once

#include <chrono>
#include <functional>

#include "platform/env.h"

namespace talm {

enum class LockTry { kTaken, kBusy, kFailed };

// Calls try_once until it answers kTaken (returns kNone) or kFailed
// (returns kOther), or until wait is over while it answers kBusy (returns
// kTimedOut). A wait of 0 tries once. Polls rather than blocks, so that the
// wait has a bound; the pause grows from 1 ms to 50 ms, so a short hold
// costs a short wait.
LockFailure wait_for_lock(std::chrono::milliseconds wait, const std::function<LockTry()>& try_once);

}  // namespace talm
