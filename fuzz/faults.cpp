// The harnesses' faults: one chosen fault armed on a FaultEnv.
#include "fuzz/faults.h"

namespace talm::fuzz {

void arm_fault(FaultEnv& faults, FaultKind kind, int at) {
  switch (kind) {
    case FaultKind::kFailRead:
      faults.fail_read(at);
      return;
    case FaultKind::kFailWrite:
      faults.fail_write(at);
      return;
    case FaultKind::kCrash:
      faults.crash_after_writes(at - 1);
      return;
    case FaultKind::kFailSync:
      faults.fail_sync(at);
      return;
    case FaultKind::kPowerLoss:
    case FaultKind::kCount:
      faults.lose_unsynced_writes(static_cast<unsigned>(at));
      return;
  }
}

}  // namespace talm::fuzz
