// The harnesses' faults: arming one fault of the platform layer's
// FaultEnv, as an input chose it (FaultKind, harness_formats.h).
#pragma once

#include "fuzz/harness_formats.h"
#include "platform/fault_env.h"

namespace talm::fuzz {

// Arms kind for the at-th call from now (at 1 or more): that read, write or
// flush fails, or that write and every later one is dropped (a crash). A
// power loss happens at once, at choosing which unflushed writes are lost.
void arm_fault(FaultEnv& faults, FaultKind kind, int at);

}  // namespace talm::fuzz
